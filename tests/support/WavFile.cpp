/*
 * Builds a canonical 44-byte RIFF/WAVE header followed by 16-bit little-endian mono samples of a
 * sine wave.
 */
#include "support/WavFile.h"

#include <cmath>

namespace mivora::test {

namespace {

// Writes the lowest byte first, which is the little-endian order WAV uses.
void put(std::string& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

}  // namespace

std::string sineWav(double seconds, uint32_t rate, double frequency) {
    // For 1 s at 16000 Hz there are 16000 samples and 32000 data bytes, so the RIFF size field is
    // 36 + 32000.
    const auto samples = static_cast<uint32_t>(seconds * rate);
    const uint32_t data = samples * 2;
    std::string wav = "RIFF";
    put(wav, 36 + data, 4);
    wav += "WAVEfmt ";
    put(wav, 16, 4);
    put(wav, 1, 2);  // PCM
    put(wav, 1, 2);  // mono
    put(wav, rate, 4);
    put(wav, rate * 2, 4);
    put(wav, 2, 2);
    put(wav, 16, 2);
    wav += "data";
    put(wav, data, 4);
    for (uint32_t i = 0; i < samples; ++i) {
        // The peak of 8000 stays well inside the int16 range of ±32767.
        const double v = std::sin(2 * M_PI * frequency * i / rate) * 8000;
        put(wav, static_cast<uint16_t>(static_cast<int16_t>(v)), 2);
    }
    return wav;
}

}  // namespace mivora::test

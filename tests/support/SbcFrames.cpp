/*
 * Builds 16 kHz test signals and wraps libsbc to turn them into mSBC or SBC frames and back, so
 * codec code can be checked against libsbc's output. A LibSbc holds one libsbc state, set up once
 * in its constructor. encode cuts PCM into whole frames, decode takes one frame at a time, and
 * fixMsbcCrc rewrites a frame's check byte after a test changes the bytes it covers.
 */
#include "support/SbcFrames.h"

#include <sbc/sbc.h>

#include <cmath>
#include <random>
#include <stdexcept>

namespace mivora::test {

// Sample i lies at time i/16000 s, so a 1000 Hz tone repeats every 16 samples.
std::vector<int16_t> tone(double hz, double amplitude, size_t samples) {
    std::vector<int16_t> out(samples);
    for (size_t i = 0; i < samples; ++i) {
        out[i] = static_cast<int16_t>(
            std::lround(amplitude * std::sin(2 * M_PI * hz * static_cast<double>(i) / 16000)));
    }
    return out;
}

// A fixed seed gives the same samples on every run, so a failure reproduces.
std::vector<int16_t> noise(uint32_t seed, double amplitude, size_t samples) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> dist(-amplitude, amplitude);
    std::vector<int16_t> out(samples);
    for (auto& s : out) s = static_cast<int16_t>(std::lround(dist(gen)));
    return out;
}

std::vector<int16_t> nearClipping(size_t samples) {
    std::vector<int16_t> out(samples);
    for (size_t i = 0; i < samples; ++i) {
        // Alternating rail-to-rail runs of uneven length excite every subband.
        size_t period = 3 + (i / 97) % 11;
        out[i] = (i / period) % 2 ? int16_t{32767} : int16_t{-32768};
    }
    return out;
}

std::vector<int16_t> concat(std::initializer_list<std::vector<int16_t>> parts) {
    std::vector<int16_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

LibSbc::LibSbc(Kind kind) : kind_(kind), sbc_(std::make_unique<sbc_struct>()) {
    // Only plain SBC is configured by hand below, since sbc_init_msbc already sets mSBC's fixed
    // parameters.
    int rc = kind == Kind::Msbc ? sbc_init_msbc(sbc_.get(), 0) : sbc_init(sbc_.get(), 0);
    if (rc != 0) throw std::runtime_error("sbc_init failed");
    if (kind == Kind::Sbc) {
        sbc_->frequency = SBC_FREQ_16000;
        sbc_->blocks = SBC_BLK_16;
        sbc_->subbands = SBC_SB_8;
        sbc_->mode = SBC_MODE_MONO;
        sbc_->allocation = SBC_AM_LOUDNESS;
        sbc_->bitpool = 12;
    }
    // Both kinds read and write little-endian PCM, the byte order that encode builds.
    sbc_->endian = SBC_LE;
}

LibSbc::~LibSbc() {
    sbc_finish(sbc_.get());
}

size_t LibSbc::samplesPerFrame() const {
    return kind_ == Kind::Msbc ? 120 : 128;
}

std::vector<Bytes> LibSbc::encode(const std::vector<int16_t>& pcm) {
    std::vector<Bytes> frames;
    size_t n = samplesPerFrame();
    // at + n <= size drops a trailing part frame: 250 samples with n = 120 give two frames.
    for (size_t at = 0; at + n <= pcm.size(); at += n) {
        Bytes in(n * 2);
        for (size_t i = 0; i < n; ++i) {
            // The cast to uint16_t keeps the two's-complement bits for the split: -2 gives the
            // bytes FE then FF.
            auto v = static_cast<uint16_t>(pcm[at + i]);
            in[2 * i] = static_cast<uint8_t>(v);
            in[2 * i + 1] = static_cast<uint8_t>(v >> 8);
        }
        // 512 bytes is more than one frame of either kind needs; the buffer is then cut to
        // written.
        Bytes out(512);
        ssize_t written = 0;
        ssize_t used =
            sbc_encode(sbc_.get(), in.data(), in.size(), out.data(), out.size(), &written);
        // Any return other than the whole input, or no output at all, is treated as a failure.
        if (used != static_cast<ssize_t>(in.size()) || written <= 0) {
            throw std::runtime_error("sbc_encode failed");
        }
        out.resize(static_cast<size_t>(written));
        frames.push_back(std::move(out));
    }
    return frames;
}

std::optional<Bytes> LibSbc::decode(const Bytes& frame) {
    Bytes out(samplesPerFrame() * 2);
    size_t written = 0;
    ssize_t used =
        sbc_decode(sbc_.get(), frame.data(), frame.size(), out.data(), out.size(), &written);
    // Consuming zero bytes or fewer means libsbc rejected the frame.
    if (used <= 0) return std::nullopt;
    out.resize(written);
    return out;
}

// Feeds bytes 1, 2 and 4 to 7 into an 8-bit shift register, most significant bit first, starting
// from 0x0F. Byte 0 and byte 3 are skipped, so the frame needs at least 8 bytes.
void fixMsbcCrc(Bytes& frame) {
    uint8_t bytes[6] = {frame[1], frame[2], frame[4], frame[5], frame[6], frame[7]};
    uint8_t crc = 0x0F;
    for (uint8_t byte : bytes) {
        for (int bit = 7; bit >= 0; --bit) {
            bool in = ((byte >> bit) & 1) != 0;
            bool top = (crc & 0x80) != 0;
            crc = static_cast<uint8_t>(crc << 1);
            if (in != top) crc ^= 0x1D;
        }
    }
    frame[3] = crc;
}

Bytes joined(const std::vector<Bytes>& parts) {
    Bytes out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

}  // namespace mivora::test

#pragma once

#include <cstdint>
#include <vector>

namespace mivora {

// Turns one audio report into 16 kHz mono 16-bit little-endian PCM; empty when nothing decodes.
class AudioFrameDecoder {
  public:
    virtual ~AudioFrameDecoder() = default;
    virtual std::vector<uint8_t> decodeAudioReport(const std::vector<uint8_t>& report,
                                                   bool isBooth) = 0;
};

}  // namespace mivora

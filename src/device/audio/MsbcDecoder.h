#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace mivora {

// Decoder of mSBC frames (16 kHz, 15 blocks, mono, loudness, 8 subbands, bitpool 26) to 16-bit
// little-endian PCM, in integer arithmetic. The synthesis history runs on from frame to frame;
// a frame that does not decode leaves it untouched. One thread at a time.
class MsbcDecoder {
  public:
    static constexpr size_t kFrameLength = 57;
    static constexpr size_t kCodeSize = 240;  // PCM bytes of one frame
    static constexpr int kNoInput = -1;       // no input, or too short for what it claims
    static constexpr int kBadSync = -2;
    static constexpr int kBadCrc = -3;

    // Returns the bytes of the frame consumed (57) and sets *written to the PCM bytes stored,
    // at most outputCapacity, whole samples only; a negative error and *written 0 otherwise.
    int msbcDecode(const uint8_t* input, size_t inputLength, uint8_t* output, size_t outputCapacity,
                   size_t* written);

    bool initialised() const { return initialised_; }

  private:
    static constexpr int kBlocks = 15;
    static constexpr int kSubbands = 8;

    int unpack(const uint8_t* input, size_t inputLength);
    void synthesise();

    bool initialised_ = false;
    std::array<int32_t, kSubbands> scaleFactor_{};
    std::array<int32_t, kSubbands> bits_{};
    std::array<std::array<int32_t, kSubbands>, kBlocks> sample_{};
    std::array<int16_t, kBlocks * kSubbands> pcm_{};
    std::array<int32_t, 170> history_{};
    std::array<int32_t, 16> offset_{};
};

}  // namespace mivora

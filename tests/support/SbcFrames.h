#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

struct sbc_struct;

namespace mivora::test {

using Bytes = std::vector<uint8_t>;

// 16 kHz mono test signals.
std::vector<int16_t> tone(double hz, double amplitude, size_t samples);
std::vector<int16_t> noise(uint32_t seed, double amplitude, size_t samples);
// Full-scale square-ish wave with samples at the rails, to drive the filters to their limits.
std::vector<int16_t> nearClipping(size_t samples);
std::vector<int16_t> concat(std::initializer_list<std::vector<int16_t>> parts);

// libsbc as encoder and as the reference decoder. Two kinds: mSBC (57-byte frames for 120
// samples) and the mouse's SBC (16 kHz, 16 blocks, mono, loudness, 8 subbands, bitpool 12:
// 32-byte frames for 128 samples).
class LibSbc {
  public:
    enum class Kind { Msbc, Sbc };
    explicit LibSbc(Kind kind);
    ~LibSbc();
    LibSbc(const LibSbc&) = delete;
    LibSbc& operator=(const LibSbc&) = delete;

    // Whole frames only; a trailing part frame is dropped.
    std::vector<Bytes> encode(const std::vector<int16_t>& pcm);
    // One frame to little-endian PCM; none when libsbc refuses it.
    std::optional<Bytes> decode(const Bytes& frame);
    size_t samplesPerFrame() const;

  private:
    Kind kind_;
    std::unique_ptr<sbc_struct> sbc_;
};

// The mSBC CRC-8 over bytes 1, 2 and the scale factors, computed bit by bit; writes byte 3.
void fixMsbcCrc(Bytes& frame);

// Little-endian PCM bytes of many frames joined.
Bytes joined(const std::vector<Bytes>& parts);

}  // namespace mivora::test

#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace mivora {

// PCM waiting to go out in whole 40 ms chunks; what is left under a chunk stays for the next
// buffer or for the end of the stream. Bounded: past maxBytes the oldest audio is dropped.
class PcmChunkBuffer {
  public:
    static constexpr size_t kChunkBytes = 1280;
    // One minute of 16 kHz mono 16-bit audio.
    static constexpr size_t kDefaultMaxBytes = 60 * 32000;

    explicit PcmChunkBuffer(size_t maxBytes = kDefaultMaxBytes) : maxBytes_(maxBytes) {}

    void append(const uint8_t* data, size_t size);
    void append(const std::vector<uint8_t>& data) { append(data.data(), data.size()); }
    bool hasChunk() const { return size() >= kChunkBytes; }
    // The first whole chunk, or nothing while fewer than kChunkBytes are held.
    std::optional<std::vector<uint8_t>> takeChunk();
    // Puts a chunk that could not be sent back in front.
    void putBack(const std::vector<uint8_t>& chunk);
    // Everything held (possibly empty), leaving the buffer empty.
    std::vector<uint8_t> takeAll();
    size_t size() const { return bytes_.size() - head_; }
    bool empty() const { return size() == 0; }
    void clear() {
        bytes_.clear();
        head_ = 0;
    }

  private:
    void compact();

    size_t maxBytes_;
    std::vector<uint8_t> bytes_;
    size_t head_ = 0;  // bytes before it were taken already
};

}  // namespace mivora

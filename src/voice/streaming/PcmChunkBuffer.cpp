/*
 * Keeps pending PCM in one vector with a read offset, so taking a chunk only moves head_. The
 * taken front is erased once it passes half the vector, or before putBack and takeAll, which need
 * the bytes to start at index 0.
 */
#include "voice/streaming/PcmChunkBuffer.h"

#include <iterator>

namespace mivora {

void PcmChunkBuffer::compact() {
    bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(head_));
    head_ = 0;
}

void PcmChunkBuffer::append(const uint8_t* data, size_t size) {
    if (size == 0) return;
    bytes_.insert(bytes_.end(), data, data + size);
    if (this->size() > maxBytes_) {
        // Keep the newest audio, cut on a sample boundary.
        size_t excess = this->size() - maxBytes_;
        // For example, with maxBytes 1001 and 1004 bytes held, an excess of 3 rounds up to 4,
        // leaving 1000 bytes.
        excess += excess % 2;
        head_ += excess;
    }
    if (head_ > bytes_.size() / 2) compact();
}

std::optional<std::vector<uint8_t>> PcmChunkBuffer::takeChunk() {
    if (!hasChunk()) return std::nullopt;
    auto first = bytes_.begin() + static_cast<std::ptrdiff_t>(head_);
    std::vector<uint8_t> chunk(first, first + kChunkBytes);
    head_ += kChunkBytes;
    // When the buffer is emptied, head_ is reset at once instead of waiting for compact.
    if (head_ == bytes_.size()) clear();
    return chunk;
}

void PcmChunkBuffer::putBack(const std::vector<uint8_t>& chunk) {
    compact();
    bytes_.insert(bytes_.begin(), chunk.begin(), chunk.end());
}

std::vector<uint8_t> PcmChunkBuffer::takeAll() {
    compact();
    std::vector<uint8_t> all;
    all.swap(bytes_);
    return all;
}

}  // namespace mivora

/*
 * Checks that PcmChunkBuffer hands out only whole fixed-size chunks, keeps the remainder, restores
 * a put-back chunk at the front, and drops the oldest bytes when bounded.
 */
#include <gtest/gtest.h>

#include "voice/streaming/PcmChunkBuffer.h"

namespace mivora {
namespace {

// Values wrap past 255, so consecutive appends stay distinct enough to catch reordering.
std::vector<uint8_t> ramp(size_t size, uint8_t start = 0) {
    std::vector<uint8_t> v(size);
    for (size_t i = 0; i < size; ++i) v[i] = static_cast<uint8_t>(start + i);
    return v;
}

// Appends each buffer, then takes every whole chunk; answers the chunk count after each append
// and the bytes left at the end.
TEST(PcmChunkBuffer, WholeChunksGoOutAndTheRemainderWaits) {
    struct Case {
        std::vector<size_t> appends;
        std::vector<size_t> chunksAfterEach;
        size_t left;
    };
    // The cases imply 1280-byte chunks. For example, 4000 bytes give 3 chunks and leave 160, and
    // 2000 then 560 leave 720, then exactly 1280.
    const std::vector<Case> cases = {
        {{2000, 560}, {1, 1}, 0}, {{700}, {0}, 700},  {{1280}, {1}, 0},
        {{1279, 1}, {0, 1}, 0},   {{4000}, {3}, 160}, {{0, 640, 640, 640}, {0, 0, 1, 0}, 640},
    };
    for (const auto& c : cases) {
        PcmChunkBuffer buffer;
        std::vector<uint8_t> sent;
        std::vector<uint8_t> all;
        for (size_t i = 0; i < c.appends.size(); ++i) {
            // Starting each ramp at the running total makes the final comparison detect lost or
            // swapped bytes.
            auto data = ramp(c.appends[i], static_cast<uint8_t>(all.size()));
            all.insert(all.end(), data.begin(), data.end());
            buffer.append(data);
            size_t chunks = 0;
            while (auto chunk = buffer.takeChunk()) {
                EXPECT_EQ(chunk->size(), PcmChunkBuffer::kChunkBytes);
                sent.insert(sent.end(), chunk->begin(), chunk->end());
                ++chunks;
            }
            EXPECT_EQ(chunks, c.chunksAfterEach[i]);
        }
        EXPECT_EQ(buffer.size(), c.left);
        auto rest = buffer.takeAll();
        sent.insert(sent.end(), rest.begin(), rest.end());
        EXPECT_EQ(sent, all) << "bytes lost or reordered";
        EXPECT_TRUE(buffer.empty());
    }
}

TEST(PcmChunkBuffer, PutBackKeepsOrderAndTheBoundKeepsTheNewestAudio) {
    PcmChunkBuffer buffer;
    buffer.append(ramp(3000));
    auto chunk = buffer.takeChunk();
    buffer.putBack(*chunk);
    EXPECT_EQ(buffer.takeAll(), ramp(3000));

    // Ten 1000-byte appends against a 4000-byte bound keep only the last four, ending with the
    // ramp that starts at 9.
    PcmChunkBuffer bounded(4000);
    for (int i = 0; i < 10; ++i) bounded.append(ramp(1000, static_cast<uint8_t>(i)));
    EXPECT_EQ(bounded.size(), 4000u);
    auto kept = bounded.takeAll();
    EXPECT_EQ(std::vector<uint8_t>(kept.end() - 1000, kept.end()), ramp(1000, 9));
}

}  // namespace
}  // namespace mivora

/*
 * Checks the two input guards of HomeImageData. isAcceptablePng looks only at a header made of the
 * PNG signature, the IHDR chunk type, and a big-endian width and height. decodeLenient turns
 * base64 into bytes while skipping characters that are not base64.
 */
#include "home/window/HomeImageData.h"

#include <gtest/gtest.h>

namespace mivora::test {
namespace {

// Builds just the first 24 bytes of a PNG: signature, chunk length, chunk type, then width and
// height as big-endian 32-bit values.
std::vector<uint8_t> pngHeader(uint32_t width, uint32_t height) {
    std::vector<uint8_t> b{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    for (uint32_t v : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8) b.push_back(static_cast<uint8_t>(v >> shift));
    return b;
}

// Accepted sides run from 1 to 4096. Zero, 4097, fewer than 24 bytes, another signature, or a
// wrong chunk type at byte 12 are refused.
TEST(HomeImageDataTest, OnlyPngsOfASaneSizeReachTheDecoder) {
    auto truncated = pngHeader(10, 10);
    truncated.resize(20);
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        bool ok;
    } cases[] = {
        {"small", pngHeader(25, 25), true},
        {"largest side", pngHeader(4096, 1), true},
        {"too wide", pngHeader(4097, 10), false},
        {"gigapixel", pngHeader(65535, 65535), false},
        {"zero height", pngHeader(10, 0), false},
        {"truncated", truncated, false},
        {"not a PNG", {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, false},
        {"empty", {}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(HomeImageData::isAcceptablePng(c.bytes), c.ok) << c.what;
    auto wrongChunk = pngHeader(10, 10);
    wrongChunk[12] = 'X';
    EXPECT_FALSE(HomeImageData::isAcceptablePng(wrongChunk));
}

TEST(HomeImageDataTest, Base64WithLineBreaksAndStrayCharacters) {
    EXPECT_EQ(HomeImageData::decodeLenient("aGVs\r\nbG8=\n"), (std::vector<uint8_t>{'h', 'e', 'l', 'l', 'o'}));
    EXPECT_EQ(HomeImageData::decodeLenient("aGVs*bG8="), (std::vector<uint8_t>{'h', 'e', 'l', 'l', 'o'}));
    EXPECT_TRUE(HomeImageData::decodeLenient("").empty());
    // Input with no base64 characters at all decodes to nothing.
    EXPECT_TRUE(HomeImageData::decodeLenient("!!!").empty());
}

}  // namespace
}  // namespace mivora::test

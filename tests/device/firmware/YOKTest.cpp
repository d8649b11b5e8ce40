/*
 * Checks the YOKConvert hex and byte helpers and YOKBinFileCheck's checksum against fixed vectors.
 * The conversion tests pin down parsing edges: prefixes, odd digits, stopping at the first non-hex
 * character, overflow and out-of-range pieces. The checksum test pairs known values with
 * deviceChecksum, a bit-by-bit restatement, run over random images whose sizes straddle multiples
 * of 256.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "device/firmware/YOKBinFileCheck.h"
#include "device/firmware/YOKConvert.h"

namespace mivora {
namespace {

using Bytes = std::vector<uint8_t>;

TEST(YOKConvert, HexTexts) {
    struct Case {
        std::string in, out;
    };
    for (const Case& c : std::vector<Case>{
             {"0x0400", "0004"}, {"000A1B2C", "2C1B0A00"}, {"0X003d", "3d00"}, {"", ""}}) {
        // Drops a 0x or 0X prefix and reverses the byte pairs, keeping letter case: "000A1B2C"
        // becomes "2C1B0A00".
        EXPECT_EQ(YOKConvert::convertHexEndianToEndian(c.in), c.out) << c.in;
    }
    struct Number {
        int64_t value;
        std::string text;
    };
    for (const Number& n : std::vector<Number>{{0, "00"},
                                               {10, "0A"},
                                               {55, "37"},
                                               {4096, "1000"},
                                               {0x8000, "8000"},
                                               {0x12345678AB, "2345678AB"},
                                               {-1, "FFFFFFFFF"}}) {
        EXPECT_EQ(YOKConvert::noPrexHexStrFromDecimal(n.value), n.text) << n.value;
    }
    // addString left-pads to the given width and leaves longer text as it is.
    EXPECT_EQ(YOKConvert::addString("0", 8, "8000"), "00008000");
    EXPECT_EQ(YOKConvert::addString("0", 2, "1234"), "1234");
    EXPECT_EQ(YOKConvert::prexHexStrFromData(Bytes{0x0a, 0xff}), "0x0aff");
    EXPECT_EQ(YOKConvert::noPrexHexStrFromData(Bytes{}), "");
}

TEST(YOKConvert, TextsToBytesAndNumbers) {
    using Opt = std::optional<Bytes>;
    EXPECT_EQ(YOKConvert::prexHexStrToData(std::nullopt), std::nullopt);
    EXPECT_EQ(YOKConvert::prexHexStrToData(std::string("")), std::nullopt);
    EXPECT_EQ(YOKConvert::prexHexStrToData(std::string("05")), std::nullopt);  // length first
    EXPECT_EQ(YOKConvert::prexHexStrToData(std::string("0x05")), Opt(Bytes{0x05}));
    EXPECT_EQ(YOKConvert::prexHexStrToData(std::string("0x3d00")), Opt(Bytes{0x3d, 0x00}));
    EXPECT_EQ(YOKConvert::prexHexStrToData(std::string("00800000")),
              Opt(Bytes{0x00, 0x80, 0x00, 0x00}));
    // Spaces are skipped and a trailing lone digit is dropped.
    EXPECT_EQ(YOKConvert::noPrexHexStrToData("0a 1B c"), (Bytes{0x0a, 0x1b}));
    // dataForDecimal and decimalFromData are big-endian: 4096 gives 10 00.
    EXPECT_EQ(YOKConvert::dataForDecimal(4096), (Bytes{0x10, 0x00}));

    EXPECT_EQ(YOKConvert::decimalFromHexStr(std::nullopt), std::nullopt);
    EXPECT_EQ(YOKConvert::decimalFromHexStr(std::string("0x1f")), 31u);
    // Parsing stops at the first non-hex character, so "1fz9" reads as 0x1f; a value too large for
    // 64 bits saturates to UINT64_MAX.
    EXPECT_EQ(YOKConvert::decimalFromHexStr(std::string("1fz9")), 31u);
    EXPECT_EQ(YOKConvert::decimalFromHexStr(std::string("zz")), 0u);
    EXPECT_EQ(YOKConvert::decimalFromHexStr(std::string("1ffffffffffffffff")), UINT64_MAX);
    EXPECT_EQ(YOKConvert::decimalFromData(Bytes{0x00, 0x80, 0x00, 0x01}), 0x00800001u);
    EXPECT_EQ(YOKConvert::decimalFromData(Bytes{}), 0u);
}

TEST(YOKConvert, LittleEndianPieces) {
    const Bytes data{1, 2, 3, 4, 5, 6};
    // Pieces of 1, 2 or 4 bytes come back reversed; a length of 3, or a piece running past the
    // end, gives nullopt.
    EXPECT_EQ(YOKConvert::littleEndianDataFrom(data, 0, 4), (Bytes{4, 3, 2, 1}));
    EXPECT_EQ(YOKConvert::littleEndianDataFrom(data, 4, 2), (Bytes{6, 5}));
    EXPECT_EQ(YOKConvert::littleEndianDataFrom(data, 2, 1), (Bytes{3}));
    EXPECT_EQ(YOKConvert::littleEndianDataFrom(data, 0, 3), std::nullopt);
    EXPECT_EQ(YOKConvert::littleEndianDataFrom(data, 5, 4), std::nullopt);  // past the end
    EXPECT_EQ(YOKConvert::littleEndianDataFrom(data), (Bytes{0, 0, 0, 0, 0, 0, 4, 3, 2, 1, 6, 5}));
    EXPECT_EQ(yokSwap32(0x11223344u), 0x44332211u);
    EXPECT_EQ(yokSwap16(0x1122u), 0x2211u);
}

// 256 bytes of head, then the text's bytes.
Bytes headThen(const std::string& tail, uint8_t head = 0) {
    // The head lies outside the checksum, so its byte value leaves the result alone.
    Bytes image(256 + tail.size(), head);
    std::copy(tail.begin(), tail.end(), image.begin() + 256);
    return image;
}

// The checksum as the device computes it, one byte at a time with the table bits worked out in
// place: a second formulation to hold the table and the piecewise walk against.
uint32_t deviceChecksum(const Bytes& image) {
    // Images of 256 bytes or less have nothing to cover and give 0.
    if (image.size() <= 256) return 0;
    int32_t c = 0;
    for (size_t i = 256; i < image.size(); ++i) {
        // Signed truncating division: for negative c, c / 256 rounds toward zero and differs by
        // one from an arithmetic shift whenever the low byte is not zero; the abcde vector is
        // where this shows.
        int32_t q = c / 256;
        uint32_t t = (static_cast<uint32_t>(q) ^ image[i]) & 0xFF;
        // Works out the table entry for this index in place with eight shift-and-XOR steps.
        for (int k = 0; k < 8; ++k) t = (t & 1) ? 0xEDB88320u ^ (t >> 1) : t >> 1;
        // The old value moves up one byte, shifted as unsigned, and the entry is folded in.
        c = static_cast<int32_t>(t ^ (static_cast<uint32_t>(c) << 8));
    }
    return static_cast<uint32_t>(c);
}

TEST(YOKBinFileCheck, ChecksumVectors) {
    struct Case {
        const char* name;
        Bytes image;
        uint32_t checksum;
    };
    // Only bytes past the head count: the 0xAB head gives the same value as the zero head.
    for (const Case& c : std::vector<Case>{
             {"abc", headThen("abc"), 0x137D989Bu},
             {"abcde: truncating division, not a shift", headThen("abcde"), 0x7CF0272Au},
             {"first 256 bytes not covered", headThen("abc", 0xAB), 0x137D989Bu},
             {"256 bytes", Bytes(256, 0x5A), 0},
             {"empty", Bytes{}, 0},
         }) {
        EXPECT_EQ(static_cast<uint32_t>(YOKBinFileCheck::crc32ForBinFile(c.image)), c.checksum)
            << c.name;
    }

    std::mt19937 random(7);
    // Random images at and around 256-byte multiples must match the restatement exactly.
    for (size_t size : {257u, 511u, 512u, 513u, 5000u}) {
        Bytes image(size);
        for (auto& b : image) b = static_cast<uint8_t>(random());
        EXPECT_EQ(static_cast<uint32_t>(YOKBinFileCheck::crc32ForBinFile(image)),
                  deviceChecksum(image))
            << size;
    }
}

}  // namespace
}  // namespace mivora

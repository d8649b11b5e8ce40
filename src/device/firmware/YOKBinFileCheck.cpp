/*
 * Computes a 32-bit checksum over a firmware image. The computation skips the first 256 bytes and
 * feeds the rest through a table-driven byte update, 256 bytes at a time. The table is built at
 * compile time and checked by a static_assert. The result is logged as four little-endian bytes
 * and returned.
 */
#include "device/firmware/YOKBinFileCheck.h"

#include <algorithm>
#include <array>

#include "core/Log.h"
#include "device/DataDescription.h"

namespace mivora {

namespace {

constexpr std::array<uint32_t, 256> makeTable() {
    std::array<uint32_t, 256> table{};
    // Each entry comes from eight shift-and-conditional-XOR steps on its index.
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}

constexpr std::array<uint32_t, 256> kTable = makeTable();
static_assert(kTable[1] == 0x77073096u && kTable[255] == 0x2D02EF8Du);

// The first 256 bytes of the image are left out of the checksum.
constexpr int32_t kSkipped = 256;
constexpr int32_t kPiece = 256;

}  // namespace

// Each byte combines the low byte of crc/256 with the data byte to pick a table entry, which is
// then XORed into crc shifted left by 8.
int32_t binFileCrcUpdate(int32_t crc, const uint8_t* bytes, int32_t start, int32_t count) {
    for (int32_t i = start; i < start + count; ++i) {
        int32_t q = crc / 256;  // truncates toward zero, unlike an arithmetic shift
        uint32_t shifted = static_cast<uint32_t>(crc) << 8;
        uint32_t index = (static_cast<uint32_t>(q) ^ bytes[i]) & 0xFFu;
        crc = static_cast<int32_t>(kTable[index] ^ shifted);
    }
    return crc;
}

int32_t YOKBinFileCheck::crc32ForBinFile(const std::vector<uint8_t>& image) {
    // Starting at 0, an image of 256 bytes or fewer yields 0.
    int32_t crc = 0;
    if (image.size() > static_cast<size_t>(kSkipped)) {
        // Walk in size_t and hand each piece over with indices relative to it, so images past
        // 2 GB cannot overflow the 32-bit counters.
        for (size_t at = kSkipped; at < image.size(); at += kPiece) {
            auto count = static_cast<int32_t>(std::min<size_t>(kPiece, image.size() - at));
            crc = binFileCrcUpdate(crc, image.data() + at, 0, count);
        }
    }
    auto u = static_cast<uint32_t>(crc);
    std::vector<uint8_t> bytes{static_cast<uint8_t>(u), static_cast<uint8_t>(u >> 8),
                               static_cast<uint8_t>(u >> 16), static_cast<uint8_t>(u >> 24)};
    HXLog("===== CRC code = {}====", dataDescription(bytes));
    return crc;
}

}  // namespace mivora

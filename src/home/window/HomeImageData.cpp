/*
 * Turns a profile's Base64 picture text into bytes and vets those bytes as a PNG of bounded size
 * before any image decoder sees them; both functions are static and keep no state, and callers
 * decode first, then check.
 */
#include "home/window/HomeImageData.h"

#include <glib.h>

#include <array>
#include <algorithm>

namespace mivora {

std::vector<uint8_t> HomeImageData::decodeLenient(const std::string& text) {
    if (text.empty()) return {};
    gsize length = 0;
    guchar* bytes = g_base64_decode(text.c_str(), &length);
    std::vector<uint8_t> out(bytes, bytes + length);
    g_free(bytes);
    return out;
}

bool HomeImageData::isAcceptablePng(const std::vector<uint8_t>& bytes) {
    static constexpr std::array<uint8_t, 8> kSignature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // Signature, then the first chunk: length, "IHDR", width, height (big-endian).
    if (bytes.size() < 24 || !std::equal(kSignature.begin(), kSignature.end(), bytes.begin()))
        return false;
    // Bytes 8 to 11 hold the first chunk's length, and 12 to 15 must name IHDR; its width and
    // height follow at 16 and 20, all within the 24 bytes already required.
    if (bytes[12] != 'I' || bytes[13] != 'H' || bytes[14] != 'D' || bytes[15] != 'R') return false;
    auto be32 = [&](size_t at) {
        return uint32_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16 |
               uint32_t(bytes[at + 2]) << 8 | uint32_t(bytes[at + 3]);
    };
    const uint32_t width = be32(16), height = be32(20);
    return width >= 1 && height >= 1 && width <= kMaxSide && height <= kMaxSide;
}

}  // namespace mivora

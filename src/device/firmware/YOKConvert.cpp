/*
 * Converts between hexadecimal text and byte buffers for firmware commands. Text becomes bytes two
 * characters at a time through pairValue, and bytes become text through fmt or coding::lowerHex.
 * dataForDecimal and decimalFromData each chain a formatting step and a parsing step. Pieces of 1,
 * 2 or 4 bytes are byte-reversed through yokSwap16 and yokSwap32.
 */
#include "device/firmware/YOKConvert.h"

#include <fmt/format.h>

#include <algorithm>
#include <limits>

#include "core/Coding.h"

namespace mivora {

namespace {

// Drops a "0x"/"0X" wherever it occurs, not only at the front: "10x5" → "15".
std::string withoutPrefixes(std::string_view hex) {
    std::string out;
    out.reserve(hex.size());
    for (size_t i = 0; i < hex.size(); ++i) {
        if (hex[i] == '0' && i + 1 < hex.size() && (hex[i + 1] == 'x' || hex[i + 1] == 'X')) {
            ++i;
            continue;
        }
        out.push_back(hex[i]);
    }
    return out;
}

int digitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A pair parsed like strtoul in base 16: digits up to the first non-digit, 0 when none.
uint8_t pairValue(char high, char low) {
    int h = digitValue(high);
    if (h < 0) return 0;
    int l = digitValue(low);
    // A non-digit low character ends the scan after one digit: ('3', 'z') → 3.
    if (l < 0) return static_cast<uint8_t>(h);
    return static_cast<uint8_t>(h * 16 + l);
}

YOKConvert::Bytes pairsToBytes(std::string_view text) {
    YOKConvert::Bytes out;
    out.reserve(text.size() / 2);
    // Stops once no full pair remains, so a last odd character is never read.
    for (size_t i = 0; i + 1 < text.size(); i += 2) out.push_back(pairValue(text[i], text[i + 1]));
    return out;
}

}  // namespace

std::string YOKConvert::convertHexEndianToEndian(std::string_view hex) {
    std::string text = withoutPrefixes(hex);
    std::string out;
    out.reserve(text.size());
    size_t end = text.size();
    // With an odd length the last character is set aside and appended after the reversed pairs:
    // "12345" → "34125".
    if (end % 2 == 1) --end;
    for (size_t i = end; i >= 2; i -= 2) out.append(text, i - 2, 2);
    if (end < text.size()) out.push_back(text.back());
    return out;
}

YOKConvert::Bytes YOKConvert::noPrexHexStrToData(std::string_view hex) {
    std::string text;
    for (char c : hex) {
        if (c != ' ') text.push_back(c);
    }
    return pairsToBytes(text);
}

std::optional<YOKConvert::Bytes> YOKConvert::prexHexStrToData(
    const std::optional<std::string>& hex) {
    // A text of two characters or fewer is refused before prefixes are dropped, so "0x" and "AB"
    // both give none.
    if (!hex || hex->size() <= 2) return std::nullopt;
    return pairsToBytes(withoutPrefixes(*hex));
}

std::string YOKConvert::noPrexHexStrFromDecimal(int64_t value) {
    std::string digits = fmt::format("{:X}", static_cast<uint64_t>(value));
    // Only the lowest nine digits are kept: 0x123456789A → "23456789A". A negative value,
    // converted to uint64_t, first prints as sixteen digits.
    if (digits.size() > 9) digits.erase(0, digits.size() - 9);
    if (digits.size() == 1) digits.insert(0, "0");
    return digits;
}

uint64_t YOKConvert::decimalFromData(const Bytes& data) {
    // {0x01, 0x02} → "0102" → 258; an empty buffer gives 0.
    return decimalFromHexStr(noPrexHexStrFromData(data)).value_or(0);
}

YOKConvert::Bytes YOKConvert::dataForDecimal(int64_t value) {
    // 0x1A2B → "1A2B" → {0x1A, 0x2B}; with an odd digit count the last digit is not read.
    return noPrexHexStrToData(noPrexHexStrFromDecimal(value));
}

std::string YOKConvert::noPrexHexStrFromData(const Bytes& data) {
    return coding::lowerHex(data);
}

std::string YOKConvert::addString(std::string_view pad, size_t length, std::string_view onString) {
    if (onString.size() >= length) return std::string(onString);
    std::string out;
    // One pad is appended per missing character, whatever the pad's own length: ("0", 4, "A") →
    // "000A".
    for (size_t i = onString.size(); i < length; ++i) out.append(pad);
    out.append(onString);
    return out;
}

std::string YOKConvert::prexHexStrFromData(const Bytes& data) {
    return "0x" + noPrexHexStrFromData(data);
}

std::optional<uint64_t> YOKConvert::decimalFromHexStr(const std::optional<std::string>& hex) {
    if (!hex) return std::nullopt;
    std::string_view text = *hex;
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n')) ++i;
    // The prefix counts only when a digit follows it, so "0x" alone reads the "0", stops at the
    // "x" and gives 0.
    if (text.size() - i >= 3 && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X') &&
        digitValue(text[i + 2]) >= 0) {
        i += 2;
    }
    uint64_t value = 0;
    bool saturated = false;
    for (; i < text.size(); ++i) {
        int d = digitValue(text[i]);
        if (d < 0) break;
        // A value above this bound would lose its top digit in the shift. Scanning still runs to
        // the last digit, and the answer then becomes the largest value.
        if (value > (std::numeric_limits<uint64_t>::max() >> 4)) saturated = true;
        value = (value << 4) | static_cast<uint64_t>(d);
    }
    return saturated ? std::numeric_limits<uint64_t>::max() : value;
}

YOKConvert::Bytes YOKConvert::littleEndianDataFrom(const Bytes& data) {
    Bytes out(data.size(), 0);
    for (size_t at = 0; at < data.size(); at += 4) {
        size_t length = std::min<size_t>(4, data.size() - at);
        if (auto piece = littleEndianDataFrom(data, at, length)) {
            out.insert(out.end(), piece->begin(), piece->end());
        }
    }
    return out;
}

std::optional<YOKConvert::Bytes> YOKConvert::littleEndianDataFrom(const Bytes& data,
                                                                  size_t location, size_t offset) {
    // The end is compared by subtraction, after location is known to be in range, so no sum can
    // wrap.
    if (location > data.size() || offset > data.size() - location) return std::nullopt;
    const uint8_t* p = data.data() + location;
    switch (offset) {
        case 1:
            return Bytes{p[0]};
        case 2: {
            // The bytes are read little-endian and then swapped, which reverses them: {0x12, 0x34}
            // → 0x3412 → 0x1234 → {0x34, 0x12}.
            uint16_t v = yokSwap16(static_cast<uint16_t>(p[0] | p[1] << 8));
            return Bytes{static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
        }
        case 4: {
            uint32_t v =
                yokSwap32(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                          static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
            return Bytes{static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8),
                         static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 24)};
        }
        default:
            return std::nullopt;
    }
}

uint16_t yokSwap16(uint16_t value) {
    return static_cast<uint16_t>((value >> 8) | (value << 8));
}

uint32_t yokSwap32(uint32_t value) {
    return (value >> 24) | ((value >> 8) & 0xFF00u) | ((value << 8) & 0xFF0000u) | (value << 24);
}

}  // namespace mivora

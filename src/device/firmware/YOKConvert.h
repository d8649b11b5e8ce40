#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mivora {

// Hexadecimal texts and byte buffers: every multi-byte field of a firmware command is formed
// through these. Class operations only.
class YOKConvert {
  public:
    using Bytes = std::vector<uint8_t>;

    // Drops every "0x"/"0X" and reverses the order of the two-character pieces: "0x0400" →
    // "0004". A last odd character stays last.
    static std::string convertHexEndianToEndian(std::string_view hex);
    // Spaces dropped, then each pair of characters one byte; a last odd character is ignored.
    static Bytes noPrexHexStrToData(std::string_view hex);
    // Absent for nil, empty or a text of two characters or fewer; otherwise "0x"/"0X" dropped
    // and each pair one byte (a last odd character is ignored).
    static std::optional<Bytes> prexHexStrToData(const std::optional<std::string>& hex);
    // Upper-case digits without prefix, the last nine at most, at least two: 10 → "0A".
    static std::string noPrexHexStrFromDecimal(int64_t value);
    // The bytes as one big-endian unsigned number (saturating past 64 bits).
    static uint64_t decimalFromData(const Bytes& data);
    static Bytes dataForDecimal(int64_t value);
    // Two lower-case digits per byte, no prefix.
    static std::string noPrexHexStrFromData(const Bytes& data);
    // Left-pads text with pad repeated (length - text length) times.
    static std::string addString(std::string_view pad, size_t length, std::string_view onString);
    // "0x" and the lower-case digits.
    static std::string prexHexStrFromData(const Bytes& data);
    // Scans an unsigned base-16 number (a leading "0x" is accepted, scanning stops at the first
    // non-digit, past 64 bits it saturates); absent for nil.
    static std::optional<uint64_t> decimalFromHexStr(const std::optional<std::string>& hex);
    // A zero-filled buffer as long as data, followed by the groups of four bytes of data (the
    // last group shorter), each byte-reversed where its length allows.
    static Bytes littleEndianDataFrom(const Bytes& data);
    // The piece [location, location + offset) byte-reversed when it is 1, 2 or 4 bytes long;
    // absent for any other length or a piece outside data.
    static std::optional<Bytes> littleEndianDataFrom(const Bytes& data, size_t location,
                                                     size_t offset);
};

uint16_t yokSwap16(uint16_t value);
uint32_t yokSwap32(uint32_t value);

}  // namespace mivora

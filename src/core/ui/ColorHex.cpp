/*
 * Makes Colors from hex text, integers and a per-thread random engine. Both hex parsers check the
 * overall shape first. They then read three two-character pairs with scanHexPair and divide each
 * by 255. On a bad shape the strict parser gives white and the lenient one gives clear.
 */
#include "core/ui/ColorHex.h"

#include <cctype>
#include <cstdint>
#include <random>
#include <string>

namespace mivora::hex {

namespace {

bool isHexDigit(char c) {
    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    // Called only after isHexDigit, so toupper maps 'a'..'f' and 'A'..'F' to 10..15.
    return std::toupper(static_cast<unsigned char>(c)) - 'A' + 10;
}

// Reads a pair the way a hexadecimal scanner does: one leading blank skipped, then the digits
// up to the first other character; no digit reads as 0.
int scanHexPair(std::string_view pair) {
    size_t i = 0;
    while (i < pair.size() && (pair[i] == ' ' || pair[i] == '\t' || pair[i] == '\n' ||
                               pair[i] == '\r' || pair[i] == '\v' || pair[i] == '\f')) {
        ++i;
    }
    int value = 0;
    // For example, "1F" reads as 1*16 + 15 = 31, which becomes 31/255, about 0.12.
    for (; i < pair.size() && isHexDigit(pair[i]); ++i) value = value * 16 + hexValue(pair[i]);
    return value;
}

bool isTrimmed(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

}  // namespace

Color pz_randomColor() {
    // Each thread gets its own engine, seeded once from random_device on first use.
    static thread_local std::mt19937 engine{std::random_device{}()};
    auto component = [] { return (61 + static_cast<uint32_t>(engine()) % 40) / 100.0; };
    const double r = component();
    const double g = component();
    const double b = component();
    return {r, g, b, 1.0};
}

Color pz_colorWithHexString(std::string_view text, double alpha) {
    // Inputs such as "#FFF", "FFFFFF" or " #FFFFFF" fail this shape check and give white.
    if (text.size() != 7 || text[0] != '#') return Color::white();
    for (size_t i = 1; i < 7; ++i) {
        if (!isHexDigit(text[i])) return Color::white();
    }
    return {scanHexPair(text.substr(1, 2)) / 255.0, scanHexPair(text.substr(3, 2)) / 255.0,
            scanHexPair(text.substr(5, 2)) / 255.0, alpha};
}

Color pz_colorWithIntR(int r, int g, int b) {
    return pz_colorWithIntR(r, g, b, 1.0);
}

Color pz_colorWithIntR(int r, int g, int b, double alhpa) {
    return {r / 255.0, g / 255.0, b / 255.0, alhpa};
}

Color colorWithHexString(std::string_view text, double alpha) {
    while (!text.empty() && isTrimmed(text.front())) text.remove_prefix(1);
    while (!text.empty() && isTrimmed(text.back())) text.remove_suffix(1);
    std::string s(text);
    // Uppercasing lets a single comparison catch "0x" and "0X" and makes the hex letters uniform.
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // The length is checked before the prefixes are removed. For example, "0X#ABCDEF" (9
    // characters) passes here and is stripped to 6.
    if (s.size() < 6) return Color::clear();
    if (s.starts_with("0X")) s.erase(0, 2);
    if (s.starts_with("#")) s.erase(0, 1);
    // The six characters are not checked as hex digits. scanHexPair stops at the first non-digit,
    // so "1G" reads as 1 and "G1" as 0.
    if (s.size() != 6) return Color::clear();
    return {scanHexPair(s.substr(0, 2)) / 255.0, scanHexPair(s.substr(2, 2)) / 255.0,
            scanHexPair(s.substr(4, 2)) / 255.0, alpha};
}

}  // namespace mivora::hex

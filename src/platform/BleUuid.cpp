/*
 * Trims surrounding whitespace and expands each accepted form to upper-case dashed 128-bit text.
 * It then shortens the text again when it ends in the Bluetooth base tail: to the last four of the
 * first eight digits when those begin with "0000", else to all eight.
 */
#include "platform/BleUuid.h"

#include <algorithm>
#include <cctype>

namespace mivora::bleuuid {

namespace {

// The base UUID's text after its first eight digits; a UUID is on the base when its text from
// position 8 on equals this.
constexpr std::string_view kBaseTail = "-0000-1000-8000-00805F9B34FB";

bool allHex(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
}

std::string upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace

std::optional<std::string> normalise(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);

    std::string full;
    if ((text.size() == 4 || text.size() == 8) && allHex(text)) {
        // Example: "fff0" becomes "0000FFF0" followed by this tail; eight digits are used as they
        // stand.
        full = (text.size() == 4 ? "0000" : "") + upper(text) + std::string(kBaseTail);
    } else if (text.size() == 32 && allHex(text)) {
        // Thirty-two digits are split into groups of 8, 4, 4, 4 and 12 with dashes between them.
        const std::string u = upper(text);
        full = u.substr(0, 8) + "-" + u.substr(8, 4) + "-" + u.substr(12, 4) + "-" +
               u.substr(16, 4) + "-" + u.substr(20);
    } else if (text.size() == 36) {
        for (size_t i = 0; i < text.size(); ++i) {
            // In 36-character text, dashes must sit at positions 8, 13, 18 and 23, and every other
            // character must be hexadecimal.
            const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
            if (dash ? text[i] != '-' : !std::isxdigit(static_cast<unsigned char>(text[i])))
                return std::nullopt;
        }
        full = upper(text);
    } else {
        return std::nullopt;
    }

    // Example: "0000FFF0" plus the base tail returns "FFF0"; "1234ABCD" plus the tail returns
    // "1234ABCD"; any other tail returns the full text.
    if (std::string_view(full).substr(8) != kBaseTail) return full;
    if (full.compare(0, 4, "0000") == 0) return full.substr(4, 4);
    return full.substr(0, 8);
}

}  // namespace mivora::bleuuid

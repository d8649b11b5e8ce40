#pragma once

#include <glib.h>

#include <string>
#include <string_view>

namespace mivora {

// GLib's view of UTF-8, which GTK and JSON output share: a NUL byte counts as broken too.
inline bool isValidUtf8(std::string_view text) {
    return g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr);
}

// GTK refuses text that is not UTF-8 and shows nothing; what arrives from outside is shown with
// its broken bytes replaced (U+FFFD each) instead.
inline std::string validUtf8(const std::string& text) {
    if (isValidUtf8(text)) return text;
    gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
    std::string result(valid);
    g_free(valid);
    return result;
}

// How many bytes the first maxChars characters of text take (all of them when it has no more).
// A character starts at every byte that is not a UTF-8 continuation byte.
inline size_t utf8PrefixBytes(std::string_view text, size_t maxChars) {
    size_t chars = 0;
    size_t end = 0;
    for (; end < text.size(); ++end) {
        const bool starts = (static_cast<unsigned char>(text[end]) & 0xC0) != 0x80;
        if (starts && chars++ == maxChars) break;
    }
    return end;
}

}  // namespace mivora

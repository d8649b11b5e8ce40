#pragma once

#include <glib.h>

#include <string>

namespace mivora {

// GTK refuses text that is not UTF-8 and shows nothing; what arrives from outside is shown with
// its broken bytes replaced instead.
inline std::string validUtf8(const std::string& text) {
    if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) return text;
    gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
    std::string result(valid);
    g_free(valid);
    return result;
}

}  // namespace mivora

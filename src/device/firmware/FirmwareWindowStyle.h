#pragma once

#include <string>

// The firmware window's look, the built-in pages' own: their font, spacing, panels and buttons,
// the device's theme colour as the accent, and their light and dark colours. Widgets take part
// by the style classes named here; the window carries kWindow, and kDark while the appearance
// is dark.
namespace mivora::firmwareStyle {

inline constexpr const char* kWindow = "mv-firmware";
inline constexpr const char* kDark = "dark";
inline constexpr const char* kHeading = "mv-heading";
inline constexpr const char* kPanel = "mv-panel";
inline constexpr const char* kRow = "mv-row";
inline constexpr const char* kValue = "mv-value";
inline constexpr const char* kStatus = "mv-status";
inline constexpr const char* kPrimary = "mv-primary";
inline constexpr const char* kDefaultAccent = "FF8D1A";

// The accent as "#RRGGBB": six hexadecimal digits, a leading "#" allowed, else the default.
std::string accentColour(const std::string& hex);
// Dark text on a light accent, white on a dark one, as the pages choose it.
std::string accentTextColour(const std::string& accent);
// The style sheet for that accent; every rule is scoped to the window's class.
std::string css(const std::string& accentHex);

}  // namespace mivora::firmwareStyle

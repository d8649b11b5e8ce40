/*
 * Builds the firmware window's GTK style sheet from a fixed template by filling in two accent
 * placeholders. A caller passes any hex text to css(). accentColour() turns it into a "#RRGGBB"
 * colour, and accentTextColour() picks a text colour that is readable on that accent. replaceAll()
 * then writes both values into a copy of the template. The functions keep no state, so the order
 * of calls does not matter beyond css() itself.
 */
#include "device/firmware/FirmwareWindowStyle.h"

#include <cctype>
#include <string_view>

namespace mivora::firmwareStyle {

namespace {

// The pages' style sheet in GTK's terms; @accent@ and @accent-text@ are filled in.
constexpr std::string_view kSheet = R"css(
window.mv-firmware { background-color: #f5f6f8; }
window.mv-firmware.dark { background-color: #1c1d20; }
.mv-firmware label {
    font-family: "Noto Sans", "Noto Sans CJK SC", "WenQuanYi Micro Hei", "DejaVu Sans", sans-serif;
    font-size: 14px; color: #1f2328; }
.mv-firmware.dark label { color: #e8eaed; }
.mv-firmware label.mv-heading { font-size: 20px; font-weight: 600; }
.mv-firmware .mv-panel {
    background-color: #ffffff; border: 1px solid #e1e4e8; border-radius: 10px; padding: 4px 16px; }
.mv-firmware.dark .mv-panel { background-color: #26282c; border-color: #3a3d42; }
.mv-firmware .mv-row { min-height: 40px; border-bottom: 1px solid #e1e4e8; }
.mv-firmware.dark .mv-row { border-bottom-color: #3a3d42; }
.mv-firmware .mv-row:last-child { border-bottom: none; }
.mv-firmware label.mv-value { color: #5f6670; }
.mv-firmware.dark label.mv-value { color: #a4aab3; }
.mv-firmware label.mv-status { font-size: 13px; color: #5f6670; }
.mv-firmware.dark label.mv-status { color: #a4aab3; }
.mv-firmware progressbar trough {
    min-height: 6px; border: none; border-radius: 3px; background-color: #e1e4e8; }
.mv-firmware.dark progressbar trough { background-color: #3a3d42; }
.mv-firmware progressbar progress {
    min-height: 6px; border: none; border-radius: 3px; background-color: @accent@; }
.mv-firmware button {
    background-image: none; background-color: #ffffff; border: 1px solid #e1e4e8;
    border-radius: 6px; padding: 6px 14px; min-height: 20px; box-shadow: none; text-shadow: none; }
.mv-firmware.dark button { background-color: #1f2124; border-color: #3a3d42; }
.mv-firmware button:hover { border-color: @accent@; }
.mv-firmware button.mv-primary { background-color: @accent@; border-color: @accent@; }
.mv-firmware button.mv-primary label { color: @accent-text@; }
.mv-firmware button:disabled { opacity: 0.55; }
)css";

// Each search starts just past the text it has just inserted, so a replacement that contains
// `from` is not scanned again.
void replaceAll(std::string& text, std::string_view from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

}  // namespace

// The result is the six digits exactly as given, with their case kept. "ff8d1a" gives "#ff8d1a",
// while "#12345" (five digits) or "#12345g" gives "#FF8D1A".
std::string accentColour(const std::string& hex) {
    std::string_view digits = hex;
    if (!digits.empty() && digits.front() == '#') digits.remove_prefix(1);
    bool valid = digits.size() == 6;
    // The cast to unsigned char keeps std::isxdigit defined for bytes above 127.
    for (char c : digits) valid = valid && std::isxdigit(static_cast<unsigned char>(c));
    return "#" + std::string(valid ? digits : std::string_view(kDefaultAccent));
}

// The accent is normalised first, so the text always has six hex digits for stoul. Weighted
// brightness above 170 picks dark text. For the default FF8D1A: 0.299·255 + 0.587·141 + 0.114·26 ≈
// 162, which gives white.
std::string accentTextColour(const std::string& accent) {
    const unsigned long rgb = std::stoul(accentColour(accent).substr(1), nullptr, 16);
    const double r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    return 0.299 * r + 0.587 * g + 0.114 * b > 170 ? "#1f2328" : "#ffffff";
}

// The accent is normalised once, so the text colour and every @accent@ slot derive from the same
// value.
std::string css(const std::string& accentHex) {
    const std::string accent = accentColour(accentHex);
    std::string sheet(kSheet);
    replaceAll(sheet, "@accent-text@", accentTextColour(accent));
    replaceAll(sheet, "@accent@", accent);
    return sheet;
}

}  // namespace mivora::firmwareStyle

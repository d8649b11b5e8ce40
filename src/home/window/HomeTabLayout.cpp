/*
 * Pure arithmetic for the tab strip: rows become buttons with tags and positions, clicks become
 * scroll origins, and battery levels and connection modes become picture names.
 */
#include "home/window/HomeTabLayout.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace mivora {

HomeTabLayout::Row HomeTabLayout::rowOf(const DeviceConfigModel& model, double titleWidth) {
    // Hidden only when the flag is exactly 1; a row whose address is missing or empty is the
    // device tab.
    return Row{model.hidden == 1, model.url.value_or("").empty(), titleWidth};
}

double HomeTabLayout::buttonWidth(double titleWidth, bool device) {
    // A title wider than 90 gets 20 of padding, any other gets 90: 60 gives 90, 100 gives 120, and
    // a device tab adds 80 more.
    const double width = titleWidth > kMinWidth ? titleWidth + kTitlePadding : kMinWidth;
    return device ? width + kDeviceExtra : width;
}

HomeTabLayout::Strip HomeTabLayout::layout(const std::vector<Row>& rows) {
    Strip strip;
    double right = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].hidden) continue;
        Button b;
        b.index = i;
        // Tags follow the row index, so hidden rows leave gaps: rows 0 and 2 shown give tags 240
        // and 242.
        b.tag = static_cast<int64_t>(i) + kTagBase;
        b.device = rows[i].device;
        b.x = right + kGap;
        b.width = buttonWidth(rows[i].titleWidth, rows[i].device);
        right = b.x + b.width;
        strip.buttons.push_back(b);
    }
    // E.g. a device title of 50 and a plain title of 100 give buttons at 10 (170 wide) and 190
    // (120 wide), and a strip of 310 + 20 = 330.
    strip.width = right + kTrailing;
    return strip;
}

double HomeTabLayout::scrollOrigin(double origin, int64_t clickedTag, int64_t selectedTag,
                                   double stripWidth, double clipWidth) {
    const double moved = clickedTag < selectedTag ? origin - kScrollStep : origin + kScrollStep;
    const double overflow = std::max(0.0, stripWidth - clipWidth);
    return std::clamp(moved, 0.0, overflow);
}

std::optional<size_t> HomeTabLayout::firstVisible(const std::vector<DeviceConfigModel>& rows) {
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].hidden != 1) return i;
    return std::nullopt;
}

std::optional<size_t> HomeTabLayout::openAppTarget(const std::vector<DeviceConfigModel>& rows) {
    for (size_t i = 1; i < rows.size(); ++i)
        if (rows[i].hidden != 1) return i;
    return std::nullopt;
}

int HomeTabLayout::batteryNumber(double power) {
    if (std::isnan(power) || power >= 100) return 100;
    if (power >= 90) return 90;
    if (power >= 70) return 70;
    // Levels from 20 up to 70 show the 40 picture; anything below 20, negatives included, shows
    // 10.
    if (power >= 20) return 40;
    return 10;
}

std::string HomeTabLayout::batteryImage(double power) {
    return fmt::format("power_{}", batteryNumber(power));
}

std::string HomeTabLayout::connectionImage(int64_t mode) {
    return mode == 2 ? "ic_bluetooth" : "ic_usb";
}

}  // namespace mivora

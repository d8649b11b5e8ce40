#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "profiles/DeviceConfigModel.h"

namespace mivora {

// The home window's tab strip as numbers: which rows get a button, where each button stands,
// how far the strip scrolls, which battery picture a level shows. No widgets, so tests read it as
// tables.
class HomeTabLayout {
  public:
    // A button's tag is its row's index in the tab list plus this, hidden rows counted.
    static constexpr int64_t kTagBase = 240;
    static constexpr double kFontSize = 15;
    static constexpr double kMinWidth = 90;
    static constexpr double kTitlePadding = 20;
    static constexpr double kDeviceExtra = 80;
    static constexpr double kGap = 10;
    static constexpr double kButtonHeight = 30;
    static constexpr double kBottomInset = 5;
    static constexpr double kTrailing = 20;
    static constexpr double kScrollStep = 120;
    static constexpr double kRadius = 5;
    static constexpr const char* kUnselectedColor = "#F3F3F3";

    struct Row {
        bool hidden = false;
        bool device = false;  // the row without an address: the device tab
        double titleWidth = 0;
    };
    struct Button {
        size_t index = 0;
        int64_t tag = 0;
        bool device = false;
        double x = 0;
        double width = 0;
    };
    struct Strip {
        std::vector<Button> buttons;
        double width = kTrailing;
    };

    static Row rowOf(const DeviceConfigModel& model, double titleWidth);
    static double buttonWidth(double titleWidth, bool device);
    // One button per row that is not hidden, left to right, 10 apart.
    static Strip layout(const std::vector<Row>& rows);

    // The clip's new horizontal origin after a click: one step left when the clicked tag is
    // below the selected one, else one step right, kept between 0 and the strip's overflow.
    static double scrollOrigin(double origin, int64_t clickedTag, int64_t selectedTag,
                               double stripWidth, double clipWidth);

    // The first row that is not hidden: the tab shown and selected after building.
    static std::optional<size_t> firstVisible(const std::vector<DeviceConfigModel>& rows);
    // The first row after the first that is not hidden: "open the application" selects it.
    static std::optional<size_t> openAppTarget(const std::vector<DeviceConfigModel>& rows);

    // "power_%d" for a battery level in percent: 100, 90, 70, 40 or 10; above 100 or not a
    // number shows full, below 0 shows the lowest.
    static int batteryNumber(double power);
    static std::string batteryImage(double power);
    // "ic_bluetooth" for connection mode 2, "ic_usb" for any other.
    static std::string connectionImage(int64_t mode);
};

}  // namespace mivora

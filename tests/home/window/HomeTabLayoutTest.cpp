/*
 * Tests HomeTabLayout's pure functions for the tab strip. They cover button widths from measured
 * title widths, placement with tags of 240 plus row index, and the scroll origin per click. They
 * also cover battery and connection image names, and which row is first visible or is the open-app
 * target.
 */
#include "home/window/HomeTabLayout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace mivora::test {
namespace {

using L = HomeTabLayout;

// A title up to 90 gives a 90-wide button, and a wider title adds 20. A device button is 80 wider
// than that, so 50 gives 170 and 150 gives 250.
TEST(HomeTabLayoutTest, ButtonWidthsFromTitleWidths) {
    const struct {
        double title;
        bool device;
        double width;
    } cases[] = {
        {50, false, 90}, {90, false, 90}, {90.5, false, 110.5}, {150, false, 170},
        {50, true, 170}, {150, true, 250}, {0, false, 90},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(L::buttonWidth(c.title, c.device), c.width) << c.title << " " << c.device;
}

TEST(HomeTabLayoutTest, HiddenRowsKeepTheirIndexInTagsAndGetNoButton) {
    // Each entry is hidden, device, title width. Buttons start at 10 with 10 between them, and the
    // strip ends 20 past the last button, so an empty strip is 20 wide.
    const auto strip = L::layout({{false, false, 50}, {true, false, 150}, {false, true, 50}});
    ASSERT_EQ(strip.buttons.size(), 2u);
    EXPECT_EQ(strip.buttons[0].tag, 240);
    EXPECT_EQ(strip.buttons[1].tag, 242);
    EXPECT_DOUBLE_EQ(strip.buttons[0].x, 10);
    EXPECT_DOUBLE_EQ(strip.buttons[1].x, 110) << "10 after the first button's right edge";
    EXPECT_TRUE(strip.buttons[1].device);
    EXPECT_DOUBLE_EQ(strip.width, 110 + 170 + 20);
    EXPECT_DOUBLE_EQ(L::layout({}).width, 20);
    EXPECT_TRUE(L::layout({{true, false, 10}}).buttons.empty());
}

TEST(HomeTabLayoutTest, ScrollStepsAreClampedToTheOverflow) {
    // A strip 300 wider than the clip: three clicks right, then one left.
    double origin = 0;
    const double strip = 1100, clip = 800;
    const double expected[] = {120, 240, 300};
    int64_t selected = 240;
    for (double e : expected) {
        // Each call moves 120 toward the new selection, clamped to 0 and to strip minus clip, here
        // 300. That gives 120, 240, then 300 instead of 360, and one step back gives 180.
        origin = L::scrollOrigin(origin, selected + 1, selected, strip, clip);
        ++selected;
        EXPECT_DOUBLE_EQ(origin, e);
    }
    EXPECT_DOUBLE_EQ(L::scrollOrigin(origin, 240, selected, strip, clip), 180);
    EXPECT_DOUBLE_EQ(L::scrollOrigin(0, 240, 241, strip, clip), 0) << "never below 0";
    // A strip that fits stays where it is, either way.
    EXPECT_DOUBLE_EQ(L::scrollOrigin(0, 242, 240, 500, 800), 0);
    EXPECT_DOUBLE_EQ(L::scrollOrigin(0, 240, 242, 500, 800), 0);
}

// Power maps to 100, 90, 70, 40 or 10, stepping down at 100, 90, 70 and 20. Above 100, infinity
// and NaN give 100; anything below 20 gives 10.
TEST(HomeTabLayoutTest, BatteryAndConnectionPictures) {
    const struct {
        double power;
        int number;
    } cases[] = {
        {100, 100}, {99.5, 90}, {90, 90}, {89.9, 70}, {70, 70}, {69, 40}, {20, 40}, {19.9, 10},
        {0, 10}, {-5, 10}, {120, 100}, {std::numeric_limits<double>::quiet_NaN(), 100},
        {std::numeric_limits<double>::infinity(), 100}, {-std::numeric_limits<double>::infinity(), 10},
    };
    for (const auto& c : cases) EXPECT_EQ(L::batteryNumber(c.power), c.number) << c.power;
    EXPECT_EQ(L::batteryImage(69), "power_40");
    // Only connection mode 2 gives the Bluetooth image; every other value shown gives USB.
    EXPECT_EQ(L::connectionImage(2), "ic_bluetooth");
    EXPECT_EQ(L::connectionImage(1), "ic_usb");
    EXPECT_EQ(L::connectionImage(0), "ic_usb");
    EXPECT_EQ(L::connectionImage(7), "ic_usb");
}

// firstVisible is the first row with hidden 0, or none. openAppTarget gives a target only in the
// three-row case, where the visible row follows a hidden one.
TEST(HomeTabLayoutTest, FirstVisibleAndOpenAppTargets) {
    auto rows = [](std::initializer_list<int64_t> hidden) {
        std::vector<DeviceConfigModel> r;
        for (int64_t h : hidden) {
            r.emplace_back();
            r.back().hidden = h;
        }
        return r;
    };
    EXPECT_EQ(L::firstVisible(rows({0, 0})), 0u);
    EXPECT_EQ(L::firstVisible(rows({1, 0, 0})), 1u);
    EXPECT_EQ(L::firstVisible(rows({1, 1})), std::nullopt);
    EXPECT_EQ(L::openAppTarget(rows({0, 1, 0})), 2u);
    EXPECT_EQ(L::openAppTarget(rows({0})), std::nullopt);
    EXPECT_EQ(L::openAppTarget(rows({0, 1})), std::nullopt);
}

}  // namespace
}  // namespace mivora::test

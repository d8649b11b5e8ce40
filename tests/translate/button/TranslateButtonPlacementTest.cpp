/*
 * Table test for where the 32-px translate button goes. It sits at the pointer when there is room;
 * otherwise it is pushed inside the work area of the monitor holding the pointer, 10 px from the
 * edges. When no monitor holds the pointer it gets no position.
 */
#include <gtest/gtest.h>

#include "translate/button/TranslateButtonPlacement.h"

namespace mivora {
namespace {

using Monitor = ScreenGeometry::Monitor;
using Point = ScreenGeometry::Point;
constexpr double kSide = 32;

// 1920 x 1080 with a 32-px top panel, primary.
const Monitor kMain{{0, 0, 1920, 1080}, true, {0, 32, 1920, 1048}, 1};

TEST(TranslateButtonPlacement, HangsRightOfAndBelowThePointerInsideTheWorkArea) {
    // Its work area ends at 984, 40 px above the frame's bottom, so a pointer at y 1023 puts the
    // button at 984 - 32 - 10 = 942.
    const Monitor right{{1920, 0, 1280, 1024}, false, {1920, 0, 1280, 984}, 1};  // dock below
    // No work area is given here; the expected x of 40 - 32 - 10 = -2 lies left of the screen,
    // because the right-edge clamp overrides the left margin.
    const Monitor narrow{{0, 0, 40, 600}, true, {}, 1};
    // Both frames are the same rectangle; the expected y of 10 is mirrorA's work-area top 0 plus
    // the margin, where mirrorB would give 110.
    const Monitor mirrorA{{0, 0, 1920, 1080}, true, {0, 0, 1920, 1000}, 1};
    const Monitor mirrorB{{0, 0, 1920, 1080}, false, {0, 100, 1920, 980}, 1};
    struct Case {
        const char* what;
        std::vector<Monitor> monitors;
        Point pointer;
        std::optional<Point> topLeft;
    } cases[] = {
        {"room all round: at the pointer", {kMain}, {500, 500}, Point{500, 500}},
        {"top edge of the top screen: only the closed test holds it; 10 below the panel",
         {kMain},
         {500, 0},
         Point{500, 42}},
        {"bottom-right corner: 10 inside the right edge, bottom 10 above the screen's",
         {kMain},
         {1919, 1079},
         Point{1920 - kSide - 10, 1080 - kSide - 10}},
        {"left of the work area's margin", {kMain}, {3, 500}, Point{10, 500}},
        {"a screen narrower than the window and both margins: the right-edge rule wins",
         {narrow},
         {20, 300},
         Point{40 - kSide - 10, 300}},
        {"the second screen's left edge belongs to it; its dock counts",
         {kMain, right},
         {1920, 1023},
         Point{1930, 984 - kSide - 10}},
        {"overlapping screens: the first of the list holds the pointer",
         {mirrorA, mirrorB},
         {500, 0},
         Point{500, 10}},
        {"below the shorter screen, on no screen: nothing", {kMain, right}, {2000, 1050}, {}},
    };
    for (const auto& c : cases) {
        const auto got = TranslateButtonPlacement::topLeft(c.monitors, c.pointer, kSide, kSide);
        // has_value is asserted first, so a case that wrongly yields nothing stops the test before
        // the dereference below.
        ASSERT_EQ(got.has_value(), c.topLeft.has_value()) << c.what;
        if (got) {
            EXPECT_EQ(*got, *c.topLeft) << c.what;
        }
    }
}

}  // namespace
}  // namespace mivora

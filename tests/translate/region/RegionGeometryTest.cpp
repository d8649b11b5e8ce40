/*
 * Checks RegionGeometry's coordinate math over fixed monitor layouts. A drag given in bottom-left
 * global points becomes a capture rectangle measured from the top. The 160 x 40 toolbar is placed
 * under the selection. GDK points map to global and per-monitor view points, and a capture
 * rectangle becomes the device-pixel area of one monitor's picture. Each case lists its inputs and
 * the rectangle or point expected.
 */
#include "translate/region/RegionGeometry.h"

#include <gtest/gtest.h>

namespace mivora {
namespace {

using Point = RegionGeometry::Point;
using Rect = RegionGeometry::Rect;
using Monitor = RegionGeometry::Monitor;

// A 1280x1024 primary monitor at the GDK origin and an 800x600 one to its right, tops aligned.
const std::vector<Monitor> kTwo{{{0, 0, 1280, 1024}, true}, {{1280, 0, 800, 600}, false}};

// Prints an optional rectangle as none or as its four values, so a failed comparison shows both
// rectangles in full.
std::string show(const std::optional<Rect>& r) {
    if (!r) return "none";
    return testing::PrintToString(std::vector<double>{r->x, r->y, r->width, r->height});
}

TEST(RegionGeometry, CaptureRectangleFromTheDragAndTheMonitorUnderThePointer) {
    const Rect primary = ScreenGeometry::toBottomLeft(kTwo[0].frame, kTwo);  // 0,0,1280,1024
    const Rect right = ScreenGeometry::toBottomLeft(kTwo[1].frame, kTwo);    // 1280,424,800,600
    struct Case {
        const char* name;
        Point start, end;
        Rect f;
        std::optional<Rect> capture;
    };
    // Worked case: start (100, 900) and end (300, 800) on a 1024-high screen. Left x is 100 + 1.2
    // = 101.2 and width 300 - 101.2 = 198.8. The upper y 900 is 1024 - 900 = 124 from the top,
    // plus 1.2 gives 125.2, and the height is 100 - 1.2 = 98.8. Only the width must exceed 1.0; a
    // zero height just becomes -1.2.
    const Case cases[] = {
        {"forward: left and top edges move 1.2 inwards", {100, 900}, {300, 800}, primary,
         Rect{101.2, 125.2, 198.8, 98.8}},
        {"reversed drag gives the same rectangle", {300, 800}, {100, 900}, primary,
         Rect{101.2, 125.2, 198.8, 98.8}},
        {"narrow: 1.0 wide is no capture, whatever its height", {100, 100}, {101, 900}, primary,
         std::nullopt},
        {"a click is no capture", {100, 100}, {100, 100}, primary, std::nullopt},
        {"just wider than 1.0", {100, 100}, {101.5, 150}, primary, Rect{101.2, 875.2, 0.3, 48.8}},
        {"flat: no height is still a rectangle, of negative height", {100, 500}, {300, 500},
         primary, Rect{101.2, 525.2, 198.8, -1.2}},
        {"on the right monitor, whose top is the primary's", {1400, 924}, {1600, 724}, right,
         Rect{1401.2, 101.2, 198.8, 198.8}},
    };
    for (const auto& c : cases) {
        // The last argument, 1024, is the height that y is flipped against, so the right monitor's
        // rectangle is measured from the primary's top: 1024 - 924 + 1.2 = 101.2.
        EXPECT_EQ(show(RegionGeometry::captureRect(c.start, c.end, c.f, 1024)), show(c.capture))
            << c.name;
    }
}

TEST(RegionGeometry, ToolbarHangsUnderTheSelectionsRightEdge) {
    struct Case {
        const char* name;
        Point start, end;
        Point origin;
    };
    // The origin is the selection's right edge minus the toolbar width and its lower edge minus
    // 42. For (100, 100) to (400, 300) that is x = 400 - 160 = 240 and y = 100 - 42 = 58. Nothing
    // clamps it to the screen, hence -10 and -22.
    const Case cases[] = {
        {"forward", {100, 100}, {400, 300}, {240, 58}},
        {"reversed", {400, 300}, {100, 100}, {240, 58}},
        {"narrower than the toolbar: reaches left past the selection", {100, 100}, {150, 300},
         {-10, 58}},
        {"near the bottom: below the screen", {500, 20}, {700, 200}, {540, -22}},
    };
    for (const auto& c : cases) {
        const Point o = RegionGeometry::toolbarOrigin(c.start, c.end);
        EXPECT_EQ(o, c.origin) << c.name << ": " << o.x << "," << o.y;
        EXPECT_EQ(RegionGeometry::toolbarFrame(c.start, c.end), (Rect{o.x, o.y, 160, 40}));
    }
}

// toGlobal flips y against the 1024-high primary: GDK (100, 124) gives 1024 - 124 = 900. toView
// subtracts the monitor's origin and flips against that monitor's own height: (1400, 100) on the
// 800 x 600 monitor at x 1280 gives (120, 600 - 100 = 500).
TEST(RegionGeometry, PointsFromGdkToGlobalAndView) {
    EXPECT_EQ(RegionGeometry::toGlobal({100, 124}, kTwo), (Point{100, 900}));
    EXPECT_EQ(RegionGeometry::toGlobal({1400, 100}, kTwo), (Point{1400, 924}));
    EXPECT_EQ(RegionGeometry::toView({100, 124}, kTwo[0].frame), (Point{100, 900}));
    EXPECT_EQ(RegionGeometry::toView({1400, 100}, kTwo[1].frame), (Point{120, 500}));
}

TEST(RegionGeometry, CaptureRectangleInDevicePixelsOfThePicture) {
    Monitor primary2 = kTwo[0];
    primary2.scale = 2;
    // The primary monitor right of another one: capture coordinates start at its top left.
    const std::vector<Monitor> leftOfPrimary{{{0, 0, 1024, 768}, false},
                                             {{1024, 0, 1920, 1080}, true}};
    struct Case {
        const char* name;
        Rect capture;
        std::vector<Monitor> monitors;
        Monitor pictured;
        int width, height;
        std::optional<Rect> pixels;
    };
    // Each edge is scaled and rounded on its own, then cut to the picture. Edges 101.2 and 300.0
    // become 101 and 300, a width of 199; at scale 2, 202.4 and 600 give 202 and a width of 398.
    // In the cut case the left edge 1201.2 - 1280 = -78.8 becomes 0, and the bottom 700 is cut to
    // 600, leaving 99 rows. Edges 101.2 and 101.4 both round to 101, so that rectangle has no
    // area.
    const Case cases[] = {
        {"edges rounded to the nearest pixel", {101.2, 125.2, 198.8, 98.8}, kTwo, kTwo[0], 1280,
         1024, Rect{101, 125, 199, 99}},
        {"scale 2: twice the pixels", {101.2, 125.2, 198.8, 98.8}, {primary2}, primary2, 2560,
         2048, Rect{202, 250, 398, 198}},
        {"the right monitor's picture starts at its own top left", {1401.2, 101.2, 198.8, 198.8},
         kTwo, kTwo[1], 800, 600, Rect{121, 101, 199, 199}},
        {"cut to the picture", {1201.2, 501.2, 198.8, 198.8}, kTwo, kTwo[1], 800, 600,
         Rect{0, 501, 120, 99}},
        {"wholly off the pictured monitor", {101.2, 101.2, 98.8, 98.8}, kTwo, kTwo[1], 800, 600,
         std::nullopt},
        {"no height", {101.2, 525.2, 198.8, -1.2}, kTwo, kTwo[0], 1280, 1024, std::nullopt},
        {"no width", {101.2, 525.2, 0, 50}, kTwo, kTwo[0], 1280, 1024, std::nullopt},
        {"thinner than half a pixel", {101.2, 525.2, 0.2, 50}, kTwo, kTwo[0], 1280, 1024,
         std::nullopt},
        {"origin at the primary monitor, not at the screen's", {11.2, 21.2, 48.8, 28.8},
         leftOfPrimary, leftOfPrimary[1], 1920, 1080, Rect{11, 21, 49, 29}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(show(RegionGeometry::pictureArea(c.capture, c.monitors, c.pictured, c.width,
                                                   c.height)),
                  show(c.pixels))
            << c.name;
    }
}

}  // namespace
}  // namespace mivora

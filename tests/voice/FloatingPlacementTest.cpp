#include <gtest/gtest.h>

#include "voice/ui/FloatingPlacement.h"

namespace mivora {
namespace {

using Kind = FloatingPlacement::Kind;
using Rect = ScreenGeometry::Rect;
using Point = ScreenGeometry::Point;

// GDK coordinates: the primary monitor at the origin, a second one to its left and lower, a
// third above the primary.
const std::vector<ScreenGeometry::Monitor> kMonitors = {
    {{0, 0, 1920, 1080}, true},
    {{-1280, 200, 1280, 1024}, false},
    {{0, -900, 1600, 900}, false},
};

TEST(FloatingPlacement, FramesOnTheScreenUnderThePointer) {
    struct Case {
        std::optional<Point> pointer;
        Kind kind;
        Rect expected;
    };
    const Case cases[] = {
        {Point{10, 10}, Kind::overlay, {1632, 946, 278, 54}},
        {Point{10, 10}, Kind::plainPanel, {1632, 816, 278, 120}},
        {Point{10, 10}, Kind::translation, {1410, 30, 500, 700}},
        // 80 above the second screen's bottom (GDK 1224), 10 from its right edge (GDK 0).
        {Point{-1, 1223}, Kind::overlay, {-288, 1090, 278, 54}},
        {Point{-1280, 200}, Kind::translation, {-510, 230, 500, 700}},
        {Point{5, -1}, Kind::plainPanel, {1312, -144 - 120, 278, 120}},
        // Outside every screen, or no pointer: the primary.
        {Point{5000, 5000}, Kind::overlay, {1632, 946, 278, 54}},
        {std::nullopt, Kind::overlay, {1632, 946, 278, 54}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pointer ? std::to_string(c.pointer->x) + "," + std::to_string(c.pointer->y)
                               : "none");
        EXPECT_EQ(FloatingPlacement::frameUnderPointer(c.kind, kMonitors, c.pointer), c.expected);
    }
    EXPECT_FALSE(FloatingPlacement::frameUnderPointer(Kind::overlay, {}, Point{0, 0}));
}

TEST(FloatingPlacement, EdgesAndOverlaps) {
    const std::vector<ScreenGeometry::Monitor> side = {{{0, 0, 100, 100}, true},
                                                       {{100, 0, 100, 100}, false}};
    EXPECT_EQ(FloatingPlacement::screenHolding(side, Point{99, 0})->frame.x, 0);
    EXPECT_EQ(FloatingPlacement::screenHolding(side, Point{100, 0})->frame.x, 100)
        << "the right edge belongs to the next screen";
    // Mirrored screens: the last of the list wins.
    const std::vector<ScreenGeometry::Monitor> mirrored = {{{0, 0, 100, 100}, true},
                                                           {{0, 0, 100, 100}, false}};
    EXPECT_FALSE(FloatingPlacement::screenHolding(mirrored, Point{50, 50})->primary);
}

}  // namespace
}  // namespace mivora

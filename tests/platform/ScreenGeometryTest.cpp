#include <gtest/gtest.h>

#include "fakes/FakeScreenGeometry.h"

namespace mivora {
namespace {

using Rect = ScreenGeometry::Rect;
using Monitor = ScreenGeometry::Monitor;

// Primary 1920x1080 at the top left, a second 1280x1024 monitor to its right whose top is 100
// pixels lower, a third above the primary.
const std::vector<Monitor> kThree{
    {{0, 0, 1920, 1080}, true}, {{1920, 100, 1280, 1024}, false}, {{0, -900, 1600, 900}, false}};

TEST(ScreenGeometry, ConvertsBottomLeftRectanglesToTopLeftAndBack) {
    struct Case {
        std::vector<Monitor> monitors;
        Rect bottomLeft, topLeft;
    } cases[] = {
        // 278x54 at (1632, 80): 80 above the primary's bottom.
        {kThree, {1632, 80, 278, 54}, {1632, 946, 278, 54}},
        {kThree, {0, 0, 1920, 1080}, {0, 0, 1920, 1080}},
        // The second monitor: its bottom edge is 44 pixels below the primary's.
        {kThree, {1920, -44, 1280, 1024}, {1920, 100, 1280, 1024}},
        // Above the primary: y beyond its top.
        {kThree, {0, 1080, 1600, 900}, {0, -900, 1600, 900}},
        // A primary that is not first and not at the origin.
        {{{{0, 0, 800, 600}, false}, {{800, 0, 1024, 768}, true}},
         {10, 20, 30, 40},
         {810, 708, 30, 40}},
        // No primary flag: the first monitor stands in.
        {{{{0, 0, 1000, 500}, false}}, {0, 0, 10, 10}, {0, 490, 10, 10}},
        // No monitor at all: the origin is the top left corner.
        {{}, {5, 5, 10, 10}, {5, -15, 10, 10}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ScreenGeometry::toTopLeft(c.bottomLeft, c.monitors), c.topLeft);
        EXPECT_EQ(ScreenGeometry::toBottomLeft(c.topLeft, c.monitors), c.bottomLeft);
    }
}

TEST(ScreenGeometry, ScreenUnderPointerFallsBackToThePrimary) {
    test::FakeScreenGeometry g;
    g.monitorList = kThree;
    struct Case {
        std::optional<ScreenGeometry::Point> pointer;
        Rect expected;
    } cases[] = {
        {ScreenGeometry::Point{2000, 500}, kThree[1].frame},
        {ScreenGeometry::Point{1919, 1079}, kThree[0].frame},
        {ScreenGeometry::Point{1920, 50}, kThree[0].frame},  // in no monitor
        {ScreenGeometry::Point{10, -10}, kThree[2].frame},
        {std::nullopt, kThree[0].frame},
    };
    for (const auto& c : cases) {
        g.pointer = c.pointer;
        ASSERT_TRUE(g.screenUnderPointer());
        EXPECT_EQ(g.screenUnderPointer()->frame, c.expected);
    }
    g.monitorList.clear();
    EXPECT_FALSE(g.screenUnderPointer());
}

// A list made by hand leaves the work area empty: the whole frame is usable then.
TEST(ScreenGeometry, UsableAreaIsTheWorkAreaElseTheFrame) {
    const Monitor panel{{0, 0, 1920, 1080}, true, {0, 32, 1920, 1048}, 1};
    EXPECT_EQ(panel.usableArea(), (Rect{0, 32, 1920, 1048}));
    EXPECT_EQ(kThree[1].usableArea(), kThree[1].frame);
    EXPECT_EQ(kThree[1].scale, 1);
    EXPECT_EQ(test::FakeScreenGeometry().monitors().front().usableArea(),
              (Rect{0, 32, 1920, 1048}));
}

}  // namespace
}  // namespace mivora

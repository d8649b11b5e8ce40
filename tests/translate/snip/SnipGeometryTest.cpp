/*
 * Tests the pure geometry behind the snip overlay: halves rounding, the selection rectangle and
 * its size check, the selection's crop in picture pixels, the magnifier's frame, position and
 * pixel sample, and the turn from GDK monitor frames to global and window coordinates. Each test
 * calls SnipGeometry directly with fixed numbers, most of them as a table of named cases in one
 * loop. In these coordinates y runs upwards from the bottom edge, while pictures and GDK count y
 * downwards from the top. Rectangles are compared through their printed values.
 */
#include "translate/snip/SnipGeometry.h"

#include <gtest/gtest.h>

#include <string>

namespace mivora {
namespace {

using Point = SnipGeometry::Point;
using Rect = SnipGeometry::Rect;

// A 1440 x 900 screen at the global origin, and one of 800 x 600 to its right.
constexpr Rect kLeft{0, 0, 1440, 900};
constexpr Rect kRight{1440, 0, 800, 600};

// Printing the four numbers as a vector lets a failing case show every coordinate next to the one
// it expected.
std::string show(const Rect& r) {
    return testing::PrintToString(std::vector<double>{r.x, r.y, r.width, r.height});
}
// An empty result prints as "none", which is what the crop test expects for a selection with no
// area.
std::string show(const std::optional<Rect>& r) {
    return r ? show(*r) : "none";
}

// Each half moves away from zero: 2.5 gives 3, and both -2.5 and -0.5 move down, to -3 and -1.
TEST(SnipGeometry, RoundsHalvesAwayFromZero) {
    EXPECT_EQ(SnipGeometry::rounded({2.5, -2.5}), (Point{3, -3}));
    EXPECT_EQ(SnipGeometry::rounded({2.49, -0.5}), (Point{2, -1}));
}

TEST(SnipGeometry, SelectionIsTheUnionOfTheEndSquaresCutToTheScreen) {
    struct Case {
        const char* name;
        Point start, end;
        Rect window;
        Rect target;
        bool tooSmall;
    };
    // Both end points count as 1-point squares, so (100, 100) to (104, 104) spans 100..104, which
    // is 5 x 5. A side of 4 or less is too small. Off the right edge, 1430..1500 is cut at 1440
    // and leaves a width of 10. Off the bottom, -40..5 is cut at 0 and leaves a height of 6. On
    // kRight, 1400..1450 is cut at 1440 and becomes 0..10 there, a width of 11.
    const Case cases[] = {
        {"a click is one square: too small", {100, 100}, {100, 100}, kLeft, {100, 100, 1, 1}, true},
        {"a 4-point drag gives 5 x 5", {100, 100}, {104, 104}, kLeft, {100, 100, 5, 5}, false},
        {"backwards the same", {104, 104}, {100, 100}, kLeft, {100, 100, 5, 5}, false},
        {"3 points across is too narrow", {100, 100}, {103, 140}, kLeft, {100, 100, 4, 41}, true},
        {"3 points down is too low", {100, 100}, {140, 97}, kLeft, {100, 97, 41, 4}, true},
        {"off the right edge: cut there", {1430, 100}, {1500, 50}, kLeft, {1430, 50, 10, 51},
         false},
        {"off the bottom: cut there", {10, 5}, {30, -40}, kLeft, {10, 0, 21, 6}, false},
        {"on the right screen, in its own coordinates, cut at its left edge", {1450, 100},
         {1400, 50}, kRight, {0, 50, 11, 51}, false},
        {"wholly on another screen: nothing", {100, 100}, {300, 300}, kRight, {0, 0, 0, 0}, true},
    };
    for (const auto& c : cases) {
        const Rect target = SnipGeometry::targetRect(c.start, c.end, c.window);
        EXPECT_EQ(show(target), show(c.target)) << c.name;
        EXPECT_EQ(SnipGeometry::tooSmall(target), c.tooSmall) << c.name;
    }
}

TEST(SnipGeometry, SelectionCropIsInPixelsFromTheTopLeft) {
    // Scale 2: 100 x 50 points give 200 x 100 pixels; the picture's y runs downwards.
    EXPECT_EQ(show(SnipGeometry::selectionCrop({10, 20, 100, 50}, 2, 2880, 1800)),
              show(Rect{20, 1660, 200, 100}));
    EXPECT_EQ(show(SnipGeometry::selectionCrop({0, 0, 1440, 900}, 1, 1440, 900)),
              show(Rect{0, 0, 1440, 900}));
    // A picture smaller than the screen (it could not be read whole): cut to it.
    EXPECT_EQ(show(SnipGeometry::selectionCrop({0, 0, 50, 50}, 1, 40, 900)),
              show(Rect{0, 850, 40, 50}));
    // A selection with zero size has no crop.
    EXPECT_EQ(show(SnipGeometry::selectionCrop({0, 0, 0, 0}, 2, 2880, 1800)), "none");
}

TEST(SnipGeometry, MagnifierSitsBesideThePointerAndInsideTheScreensWidth) {
    struct Case {
        const char* name;
        Point pointer;  // global
        Rect window;
        Point m;
        Rect frame;
        Point position;
    };
    // The frame is always 100 x 132. In the middle it is 117 left of the pointer and 149 below it.
    // Near an edge it moves 17 to the right or 17 above instead. The position flips y against the
    // window's height, so (5, 10) becomes (5, 890).
    const Case cases[] = {
        {"middle: left of and below the pointer", {700, 450}, kLeft, {700, 450},
         {583, 301, 100, 132}, {700, 450}},
        {"near the bottom left: above and right", {5, 10}, kLeft, {5, 10}, {22, 27, 100, 132},
         {5, 890}},
        {"near the left edge only: right of the pointer", {50, 450}, kLeft, {50, 450},
         {67, 301, 100, 132}, {50, 450}},
        {"near the bottom right: above and left", {1430, 10}, kLeft, {1430, 10},
         {1313, 27, 100, 132}, {1430, 890}},
        {"near the top: nothing keeps it below the top edge", {700, 899}, kLeft, {700, 899},
         {583, 750, 100, 132}, {700, 1}},
        {"top left corner: position (0, 0)", {0, 900}, kLeft, {0, 900}, {17, 751, 100, 132},
         {0, 0}},
        {"off the screen: clamped to its edge", {1500, -30}, kLeft, {1440, 0},
         {1323, 17, 100, 132}, {1440, 900}},
        {"halves round away from zero", {10.5, 449.5}, kLeft, {11, 450}, {28, 301, 100, 132},
         {11, 450}},
        {"on the right screen, in its coordinates", {1540, 300}, kRight, {100, 300},
         {117, 151, 100, 132}, {100, 300}},
    };
    // Apart from each case's own numbers, every frame must lie within the window's width.
    for (const auto& c : cases) {
        const auto f = SnipGeometry::focus(c.pointer, c.window);
        EXPECT_EQ(f.m, c.m) << c.name;
        EXPECT_EQ(show(f.frame), show(c.frame)) << c.name;
        EXPECT_EQ(f.position, c.position) << c.name;
        EXPECT_GE(f.frame.x, 0) << c.name;
        EXPECT_LE(f.frame.x + f.frame.width, c.window.width) << c.name;
    }
}

TEST(SnipGeometry, SampleIsTheSquareAroundThePointerBlackPastTheEdge) {
    // A 1440 x 900-point screen at scale 2: a 2880 x 1800 picture.
    struct Case {
        const char* name;
        Point m;
        bool whole;
        Rect crop;
        Point at;
    };
    // The sample is 40 x 40 pixels, 20 points at scale 2, centred on m. At (700, 450) its left
    // edge is 700 * 2 - 20 = 1380, and its top is 1800 - 900 - 20 = 880. At (4, 450) the left edge
    // would be -12, so the crop starts at 0 with width 28, and "at" puts it 12 pixels into the
    // sample.
    const Case cases[] = {
        {"inside: the crop is the sample", {700, 450}, true, {1380, 880, 40, 40}, {0, 0}},
        {"on the bottom left corner: only the upper right quarter lies on the picture", {0, 0},
         false, {0, 1780, 20, 20}, {20, 0}},
        {"on the top right corner: only the lower left quarter", {1440, 900}, false,
         {2860, 0, 20, 20}, {0, 20}},
        {"4 points from the left edge", {4, 450}, false, {0, 880, 28, 40}, {12, 0}},
    };
    for (const auto& c : cases) {
        const auto s = SnipGeometry::sample(c.m, 2, 2880, 1800);
        EXPECT_EQ(s.width, 40) << c.name;
        EXPECT_EQ(s.height, 40) << c.name;
        EXPECT_EQ(s.whole, c.whole) << c.name;
        EXPECT_EQ(show(s.crop), show(c.crop)) << c.name;
        EXPECT_EQ(s.at, c.at) << c.name;
    }
}

TEST(SnipGeometry, WindowRectanglesTurnToGdksOnce) {
    // The primary monitor at GDK's origin, a second one right of it with its top 100 lower.
    const SnipGeometry::Monitors monitors{{{0, 0, 1440, 900}, true},
                                          {{1440, 100, 800, 600}, false}};
    // GDK's top 100 plus height 600 ends at 700. Measured upwards from the primary's height of
    // 900, that gives y = 200.
    EXPECT_EQ(show(SnipGeometry::globalFrame(monitors[1], monitors)),
              show(Rect{1440, 200, 800, 600}));
    EXPECT_EQ(SnipGeometry::toGlobal({0, 0}, monitors), (Point{0, 900}));
    // Flipping back against a height of 900 gives 900 - 751 - 132 = 17.
    EXPECT_EQ(show(SnipGeometry::windowToTopLeft({17, 751, 100, 132}, 900)),
              show(Rect{17, 17, 100, 132}));
}

}  // namespace
}  // namespace mivora

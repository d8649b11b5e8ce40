/*
 * Tests FrameRect, built from x, y, width and height plus an optional flipped flag. Without the
 * flag, top is y plus height and bottom is y. With it, the two swap, so top is y. The corner
 * getters and the corner and edge setters follow the same rule. Each setter either moves the
 * rectangle or resizes it and keeps the other values. Results are compared with sameRect against
 * plain x, y, width and height.
 */
#include <gtest/gtest.h>

#include "core/ui/FrameRect.h"

namespace mivora {
namespace {

TEST(FrameRect, EdgesAndCornersFollowTheFlag) {
    // Here top is 20+50=70, right is 10+100=110, and the centre is (10+50, 20+25) = (60, 45).
    const FrameRect up(10, 20, 100, 50);
    EXPECT_EQ(up.top(), 70);
    EXPECT_EQ(up.bottom(), 20);
    EXPECT_EQ(up.left(), 10);
    EXPECT_EQ(up.right(), 110);
    EXPECT_EQ(up.center(), (FramePoint{60, 45}));
    EXPECT_EQ(up.topLeft(), (FramePoint{10, 70}));
    EXPECT_EQ(up.leftBottom(), (FramePoint{10, 20}));
    EXPECT_EQ(up.bottomRight(), (FramePoint{110, 20}));
    EXPECT_EQ(up.topRight(), (FramePoint{110, 70}));

    // Flipped, top is y itself (20) and bottom is 20+50=70.
    const FrameRect down(10, 20, 100, 50, true);
    EXPECT_EQ(down.top(), 20);
    EXPECT_EQ(down.bottom(), 70);
    EXPECT_EQ(down.topLeft(), (FramePoint{10, 20}));
    EXPECT_EQ(down.leftBottom(), (FramePoint{10, 70}));
    EXPECT_EQ(down.bottomRight(), (FramePoint{110, 70}));
    EXPECT_EQ(down.topRight(), (FramePoint{110, 20}));
    // The flag never touches the centre or the plain coordinates.
    EXPECT_EQ(down.center(), up.center());
    EXPECT_EQ(down.midY(), 45);
    EXPECT_EQ(down.origin(), (FramePoint{10, 20}));
}

struct SetterCase {
    const char* name;
    bool flipped;
    void (*apply)(FrameRect&);
    // The expected rect is given as x, y, width and height, built without the flag.
    FrameRect expected;
};

TEST(FrameRect, SettersMoveOrResizeAndKeepTheRest) {
    // For example, setTop(100) unflipped keeps the height, so y becomes 100-50=50; flipped, y is
    // the top and becomes 100. setRight(300) moves x to 300-100=200.
    const SetterCase cases[] = {
        {"setTop", false, [](FrameRect& f) { f.setTop(100); }, {10, 50, 100, 50}},
        {"setTop flipped", true, [](FrameRect& f) { f.setTop(100); }, {10, 100, 100, 50}},
        {"setBottom", false, [](FrameRect& f) { f.setBottom(100); }, {10, 100, 100, 50}},
        {"setBottom flipped", true, [](FrameRect& f) { f.setBottom(100); }, {10, 50, 100, 50}},
        {"setRight", false, [](FrameRect& f) { f.setRight(300); }, {200, 20, 100, 50}},
        {"setWidth", false, [](FrameRect& f) { f.setWidth(200); }, {10, 20, 200, 50}},
        {"setSize",
         true,
         [](FrameRect& f) {
             f.setSize({1, 2});
         },
         {10, 20, 1, 2}},
        {"setCenter",
         false,
         [](FrameRect& f) {
             // The centre at the origin puts x at -100/2=-50 and y at -50/2=-25.
             f.setCenter({0, 0});
         },
         {-50, -25, 100, 50}},
        {"setTopLeft",
         false,
         [](FrameRect& f) {
             // Unflipped, the top is y+height, so a top of 100 gives y=50.
             f.setTopLeft({0, 100});
         },
         {0, 50, 100, 50}},
        {"setTopLeft flipped",
         true,
         [](FrameRect& f) {
             f.setTopLeft({0, 100});
         },
         {0, 100, 100, 50}},
        {"setLeftBottom flipped",
         true,
         [](FrameRect& f) {
             f.setLeftBottom({0, 100});
         },
         {0, 50, 100, 50}},
        {"setBottomRight",
         false,
         [](FrameRect& f) {
             // Unflipped, the bottom is y, so y=100, and x=300-100=200.
             f.setBottomRight({300, 100});
         },
         {200, 100, 100, 50}},
        {"setBottomRight flipped",
         true,
         [](FrameRect& f) {
             f.setBottomRight({300, 100});
         },
         {200, 50, 100, 50}},
        {"setTopRight",
         false,
         [](FrameRect& f) {
             f.setTopRight({300, 100});
         },
         {200, 50, 100, 50}},
        {"setTopRight flipped",
         true,
         [](FrameRect& f) {
             f.setTopRight({300, 100});
         },
         {200, 100, 100, 50}},
    };
    for (const auto& c : cases) {
        // Every case starts from the same 10, 20, 100, 50 rect, with only the flag varying.
        FrameRect f(10, 20, 100, 50, c.flipped);
        c.apply(f);
        EXPECT_TRUE(f.sameRect(c.expected))
            << c.name << ": " << f.x() << "," << f.y() << "," << f.width() << "," << f.height();
    }
}

TEST(FrameRect, CentringAWindowFrameMovesItOnly) {
    FrameRect window(100, 100, 400, 300);
    // The size is kept: x becomes 600-400/2=400, and then y becomes 500-300/2=350.
    window.setCenterX(600);
    window.setCenterY(500);
    EXPECT_TRUE(window.sameRect({400, 350, 400, 300}));
}

TEST(FrameRect, NegativeWidthHasItsSmallestXOnTheLeft) {
    // x and left keep the stored 50, while minX is 50+(-20)=30.
    const FrameRect f(50, 0, -20, 10);
    EXPECT_EQ(f.x(), 50);
    EXPECT_EQ(f.left(), 50);
    EXPECT_EQ(f.minX(), 30);
}

}  // namespace
}  // namespace mivora

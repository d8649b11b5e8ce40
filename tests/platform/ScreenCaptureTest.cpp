/*
 * Checks how a logical area on a monitor becomes the whole-pixel area a capture takes, and that
 * the test fake serves a picture whose colours encode the device pixels it was asked for. The
 * first test needs no display; the second runs under the GTK test fixture.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "fakes/FakeScreenCapture.h"
#include "support/GtkmmTest.h"

namespace mivora {
namespace {

using Rect = ScreenGeometry::Rect;
using Monitor = ScreenGeometry::Monitor;

TEST(ScreenCapture, AreasBecomeWholePixelsCutToTheMonitor) {
    // Frame first, then the primary flag, the work area (24 shorter than the frame) and scale 2;
    // the expected areas use the frame and stay in logical units, so pixelArea neither cuts to the
    // work area nor applies the scale.
    const Monitor right{{1920, 100, 1280, 1024}, false, {1920, 100, 1280, 1000}, 2};
    struct Case {
        const char* what;
        std::optional<Rect> area;
        // No value means there is nothing to capture.
        std::optional<Rect> pixels;
    } cases[] = {
        {"the whole monitor", std::nullopt, Rect{1920, 100, 1280, 1024}},
        {"a plain area", Rect{2000, 200, 30, 40}, Rect{2000, 200, 30, 40}},
        {"fractions round outwards", Rect{2000.5, 200.2, 10, 9.9}, Rect{2000, 200, 11, 11}},
        {"hanging over the left and top edges", Rect{1900, 50, 40, 70}, Rect{1920, 100, 20, 20}},
        {"hanging over the right and bottom edges", Rect{3190, 1120, 50, 50},
         Rect{3190, 1120, 10, 4}},
        {"on another monitor", Rect{0, 0, 100, 100}, std::nullopt},
        {"no width", Rect{2000, 200, 0, 10}, std::nullopt},
        {"a negative size", Rect{2000, 200, -10, 10}, std::nullopt},
        {"not a number", Rect{2000, 200, 10, std::nan("")}, std::nullopt},
    };
    // Rounding goes outwards on both edges: x 2000.5 floors to 2000 and the right edge 2010.5
    // ceils to 2011, so the width is 11; past the edges, 3190+50 is cut to 3200 and 1120+50 to
    // 1124, leaving 10 by 4.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ScreenCapture::pixelArea(right, c.area), c.pixels);
    }
}

using FakeScreenCaptureTest = test::GtkmmTest;

// The fake's picture tells which device pixels were taken, so callers' rectangles can be checked.
TEST_F(FakeScreenCaptureTest, ServesASyntheticPictureAtTheMonitorsScale) {
    test::FakeScreenCapture capture;
    const Monitor scaled{{0, 0, 1280, 800}, true, {0, 0, 1280, 800}, 2};
    // At scale 2, 30 by 5 logical pixels become 60 by 10 device pixels.
    const auto picture = capture.capture(scaled, Rect{10, 20, 30, 5});
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->get_width(), 60);
    EXPECT_EQ(picture->get_height(), 10);
    // The last pixel is row 9, column 59; three bytes a pixel, so the picture has no alpha.
    const guint8* last = picture->get_pixels() + 9 * picture->get_rowstride() + 59 * 3;
    // Red is the device x (the area starts at 10*2 = 20), green the device y (20*2 = 40), blue a
    // constant.
    EXPECT_EQ(last[0], 20 + 59);
    EXPECT_EQ(last[1], 40 + 9);
    EXPECT_EQ(last[2], 0x80);
    ASSERT_EQ(capture.requests.size(), 1u);
    // The request keeps the logical area.
    EXPECT_EQ(capture.requests[0].pixels, (Rect{10, 20, 30, 5}));

    EXPECT_FALSE(capture.capture(scaled, Rect{2000, 0, 10, 10}));
    // Unreadable fails even a capture of the whole monitor, which lies on it.
    capture.unreadable = true;
    EXPECT_FALSE(capture.capture(scaled));
}

}  // namespace
}  // namespace mivora

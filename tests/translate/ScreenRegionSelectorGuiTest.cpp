/*
 * Checks on a real display that the region selector's overlay covers the monitor holding the
 * pointer rather than the primary one, and that a repeated show, or a hide with nothing open,
 * changes nothing. The fake geometry is made shared before the selector is built and is unset at
 * the end.
 */
#include <gtest/gtest.h>
#include <gtkmm/window.h>

#include "fakes/FakeScreenGeometry.h"
#include "support/GtkmmTest.h"
#include "support/X11Input.h"
#include "translate/ScreenRegionSelector.h"

namespace mivora {
namespace {

using namespace std::chrono_literals;

class RegionSelector : public test::GtkmmTest {};

TEST_F(RegionSelector, CoversTheScreenUnderThePointerAndCloses) {
    test::FakeScreenGeometry geometry;
    geometry.monitorList = {{{0, 0, 640, 480}, true}, {{640, 0, 400, 300}, false}};
    // x 700 falls in the second monitor, which spans 640 to 1040, so the overlay must settle at x
    // 640, 400 by 300.
    geometry.pointer = ScreenGeometry::Point{700, 10};
    ScreenGeometry::setShared(&geometry);
    ScreenRegionSelector selector;
    selector.hiden();  // nothing open: harmless
    EXPECT_FALSE(selector.isShown());

    selector.show();
    selector.show();  // shown again, still one overlay
    ASSERT_TRUE(selector.window());
    EXPECT_TRUE(selector.isShown());
    int x = 0, y = 0, w = 0, h = 0;
    EXPECT_TRUE(test::runUntil(
        [&] {
            selector.window()->get_position(x, y);
            selector.window()->get_size(w, h);
            return x == 640 && w == 400 && h == 300;
        },
        3s))
        << x << "," << y << " " << w << "x" << h;
    selector.hiden();
    EXPECT_FALSE(selector.isShown());
    ScreenGeometry::setShared(nullptr);
}

}  // namespace
}  // namespace mivora

#include <gtest/gtest.h>

#include "core/NotificationCenter.h"
#include "fakes/FakeInputMonitor.h"
#include "fakes/ManualDispatch.h"
#include "home/api/ApiWorld.h"
#include "translate/button/SelectionTranslateMonitor.h"

namespace mivora {
namespace {

using In = InputMonitor;
using Point = ScreenGeometry::Point;

// A drag as the monitor sees it: a press, then a drag event every 0.1 s for the given time.
void drag(test::FakeInputMonitor& input, test::ManualDispatch& dispatch, double seconds) {
    input.pointer(In::kLeftMouseDown, {10, 10});
    for (double t = 0; t < seconds; t += 0.1) {
        input.pointer(In::kLeftMouseDragged, {10 + t * 100, 10});
        dispatch.advance(0.1);
    }
    input.pointer(In::kLeftMouseUp, {210, 10});
}

struct MonitorFixture : testing::Test {
    test::FakeInputMonitor input;
    test::ManualDispatch dispatch;
    NotificationCenter center;
    bool transOpen = true;
    int translates = 0;
    int began = 0;
    SelectionTranslateMonitor monitor{{input, dispatch, center, [this] { return transOpen; },
                                       [this] { ++translates; }, [this] { ++began; }}};
};

TEST_F(MonitorFixture, ATwoSecondDragOffersTheButtonOnceHalfASecondAfterItsLastMove) {
    monitor.beginGlobalEventMonitor();
    drag(input, dispatch, 2.0);
    EXPECT_EQ(began, 1);
    EXPECT_EQ(translates, 0) << "the drag's moves keep postponing the offer";
    dispatch.advance(0.35);
    EXPECT_EQ(translates, 0);
    dispatch.advance(0.1);
    EXPECT_EQ(translates, 1);
    EXPECT_TRUE(monitor.transShow());
    dispatch.advance(5);
    EXPECT_EQ(translates, 1);

    // The switch turned off between the drag and the offer: checked again, nothing.
    drag(input, dispatch, 0.3);
    transOpen = false;
    dispatch.advance(1);
    EXPECT_EQ(translates, 1);
}

TEST_F(MonitorFixture, TheMonitorRunsExactlyWhileTheSwitchIsOn) {
    transOpen = false;
    monitor.beginGlobalEventMonitor();
    EXPECT_FALSE(monitor.isMonitoring());

    transOpen = true;
    center.post("WordEnableNotification");
    center.post("WordEnableNotification");
    EXPECT_TRUE(monitor.isMonitoring());
    EXPECT_EQ(input.globalPointer.size(), 1u) << "one monitor, not one per notification";
    EXPECT_EQ(input.globalPointer.begin()->second.mask, 66u);
    EXPECT_TRUE(input.localPointer.empty()) << "only other applications' windows";

    drag(input, dispatch, 0.3);  // pending when the switch goes off
    transOpen = false;
    center.post("WordEnableNotification");
    EXPECT_FALSE(monitor.isMonitoring());
    EXPECT_TRUE(input.globalPointer.empty());
    drag(input, dispatch, 0.5);
    dispatch.advance(2);
    EXPECT_EQ(translates, 0);
}

// The router's twin: nothing starts it; each start adds a monitor that is never removed, and it
// offers the button whatever the switch says.
TEST(RouterSelectionMonitor, EveryCallAddsAMonitorAndADragOffersTheButtonOnce) {
    test::ApiWorld world;
    world.language.setTransOpen(false);
    world.router.beginGlobalEventMonitor();
    world.router.beginGlobalEventMonitor();
    EXPECT_EQ(world.input.globalPointer.size(), 2u);
    EXPECT_EQ(world.input.globalPointer.begin()->second.mask, 66u);

    drag(world.input, world.dispatch, 2.0);
    world.dispatch.advance(0.35);
    EXPECT_EQ(world.selectionTranslates, 0);
    world.dispatch.advance(0.1);
    EXPECT_EQ(world.selectionTranslates, 1);
    world.dispatch.advance(3);
    EXPECT_EQ(world.selectionTranslates, 1);
}

}  // namespace
}  // namespace mivora

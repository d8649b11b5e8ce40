/*
 * Drives PZEventMonitor through an input port whose local and global pointer watches the test can
 * inspect and feed events into. A monitor is made from a kind, a mask and a handler, and it starts
 * stopped. It gets an event only when the event type's bit is in its mask and the event comes from
 * a side its kind covers. The cases fix the life-cycle rules: start replaces an existing watch,
 * stop and destruction remove their watches, the mask is read at start, and handlers may destroy
 * monitors during dispatch.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/ui/PZEventMonitor.h"
#include "fakes/FakeInputMonitor.h"

namespace mivora {
namespace {

using In = InputMonitor;

// Every pointer event type the port can deliver, fed in this order so that both filtering and
// delivery order are checked.
constexpr In::EventType kAllTypes[] = {
    In::kLeftMouseDown, In::kLeftMouseUp,      In::kRightMouseDown,   In::kRightMouseUp,
    In::kMouseMoved,    In::kLeftMouseDragged, In::kRightMouseDragged};

class PZEventMonitorTest : public testing::Test {
  protected:
    test::FakeInputMonitor input;
    std::vector<In::EventType> seen;
    // Makes a handler that records only the event type into seen, for tests that need no location.
    PZEventMonitor::Handler record() {
        return [this](const PZEvent& e) { seen.push_back(e.type); };
    }
};

// Which monitor sees what: every kind (7 counts as both) with the masks the application uses,
// for every event type on either side.
TEST_F(PZEventMonitorTest, KindsAndMasksDecideWhoSeesWhichEvent) {
    struct Kind {
        uint64_t type;
        bool local;
        bool global;
    };
    // Lists, for each kind, the sides it listens on. The mask values are used as they stand.
    const Kind kinds[] = {{0, true, false}, {1, false, true}, {2, true, true}, {7, true, true}};
    const uint64_t masks[] = {70, 66, 10, 32, 8};
    for (const auto& kind : kinds) {
        for (uint64_t mask : masks) {
            for (bool local : {true, false}) {
                const std::string where = "kind " + std::to_string(kind.type) + " mask " +
                                          std::to_string(mask) + (local ? " local" : " global");
                std::vector<PZEvent> got;
                auto monitor = PZEventMonitor::monitorWithType(
                    kind.type, mask, [&](const PZEvent& e) { got.push_back(e); }, input);
                input.pointer(In::kLeftMouseDown, {1, 2}, local);
                EXPECT_TRUE(got.empty()) << where << ": a new monitor is stopped";
                monitor->start();
                monitor->start();  // a second start replaces, never doubles
                std::vector<In::EventType> want;
                for (auto type : kAllTypes) {
                    // Each event's x is its own type value, so the location check below also
                    // proves which event was delivered.
                    input.pointer(type, {double(type), 7}, local);
                    // An event is expected only when its type bit is in the mask and the kind
                    // covers the side the event came from.
                    if ((mask & In::maskOf(type)) && (local ? kind.local : kind.global))
                        want.push_back(type);
                }
                ASSERT_EQ(got.size(), want.size()) << where;
                for (size_t i = 0; i < want.size(); ++i) {
                    EXPECT_EQ(got[i].type, want[i]) << where;
                    EXPECT_EQ(got[i].location, (ScreenGeometry::Point{double(want[i]), 7}))
                        << where;
                }
                EXPECT_EQ(monitor->localMonitor(), kind.local) << where;
                EXPECT_EQ(monitor->globalMonitor(), kind.global) << where;
                monitor->stop();
                input.pointer(In::kLeftMouseDown, {1, 2}, local);
                EXPECT_EQ(got.size(), want.size()) << where << ": stopped";
            }
        }
    }
    // Once every monitor has been stopped, no watch remains on either side of the port.
    EXPECT_TRUE(input.localPointer.empty());
    EXPECT_TRUE(input.globalPointer.empty());
}

TEST_F(PZEventMonitorTest, ClassOperationsMakeStoppedMonitorsOfTheirKind) {
    const auto local = PZEventMonitor::localMonitorWithEvent(70, record(), input);
    const auto global = PZEventMonitor::globalMonitorWithEvent(66, record(), input);
    const auto both = PZEventMonitor::bothMonitorWithEvent(32, record(), input);
    // The local, global and both factories give kinds 0, 1 and 2.
    EXPECT_EQ(local->type(), 0u);
    EXPECT_EQ(global->type(), 1u);
    EXPECT_EQ(both->type(), 2u);
    EXPECT_EQ(local->mask(), 70u);
    // The both factory was given 32, and the stored mask equals kMouseMovedMask.
    EXPECT_EQ(both->mask(), uint64_t(PZEventMask::kMouseMovedMask));
    for (const auto* m : {local.get(), global.get(), both.get()})
        EXPECT_FALSE(m->localMonitor() || m->globalMonitor());
    // The factories register nothing on the port until start.
    EXPECT_TRUE(input.localPointer.empty() && input.globalPointer.empty());
}

// The local monitor reads the handler at each event; the global one keeps the handler of its
// start until the next start.
TEST_F(PZEventMonitorTest, HandlerSwappedWhileRunning) {
    auto monitor = PZEventMonitor::bothMonitorWithEvent(In::kAnyPointerMask, record(), input);
    monitor->start();
    std::vector<In::EventType> swapped;
    monitor->setHandler([&](const PZEvent& e) { swapped.push_back(e.type); });
    // After the swap, the local event reaches the new handler, while the global event still
    // reaches the handler captured at start.
    input.pointer(In::kLeftMouseDown, {}, true);
    input.pointer(In::kRightMouseDown, {}, false);
    EXPECT_EQ(swapped, std::vector<In::EventType>{In::kLeftMouseDown});
    EXPECT_EQ(seen, std::vector<In::EventType>{In::kRightMouseDown});

    // Restarting captures the handler again, so global events now reach the swapped one.
    monitor->start();
    input.pointer(In::kMouseMoved, {}, false);
    EXPECT_EQ(swapped, (std::vector<In::EventType>{In::kLeftMouseDown, In::kMouseMoved}));

    // An empty handler is simply not called.
    monitor->setHandler({});
    input.pointer(In::kMouseMoved, {}, true);
    monitor->start();
    input.pointer(In::kMouseMoved, {}, false);
    // Neither the local event nor the global one after the restart reached any handler; both
    // counts stay as they were.
    EXPECT_EQ(swapped.size(), 2u);
    EXPECT_EQ(seen.size(), 1u);
}

TEST_F(PZEventMonitorTest, StopTwiceOrNeverStartedDoesNothing) {
    auto idle = PZEventMonitor::bothMonitorWithEvent(70, record(), input);
    idle->stop();
    idle->stop();
    EXPECT_FALSE(idle->localMonitor() || idle->globalMonitor());

    // This monitor's global watch must survive the stops of the monitor below.
    auto other = PZEventMonitor::globalMonitorWithEvent(70, record(), input);
    other->start();
    auto monitor = PZEventMonitor::bothMonitorWithEvent(70, record(), input);
    monitor->start();
    monitor->stop();
    monitor->stop();
    EXPECT_FALSE(monitor->localMonitor() || monitor->globalMonitor());
    // The other monitor's watch is untouched.
    input.pointer(In::kLeftMouseUp, {}, false);
    EXPECT_EQ(seen, std::vector<In::EventType>{In::kLeftMouseUp});
    // Only the other monitor's global watch is still registered.
    EXPECT_EQ(input.globalPointer.size(), 1u);
    EXPECT_TRUE(input.localPointer.empty());
}

// Destroying a running monitor stops it: the port holds nothing of it and never calls its
// handler again.
TEST_F(PZEventMonitorTest, DestroyingARunningMonitorStopsIt) {
    int calls = 0;
    auto monitor = PZEventMonitor::bothMonitorWithEvent(
        In::kAnyPointerMask, [&](const PZEvent&) { ++calls; }, input);
    monitor->start();
    // Resetting the unique_ptr runs the destructor while the monitor is still started.
    monitor.reset();
    EXPECT_TRUE(input.localPointer.empty());
    EXPECT_TRUE(input.globalPointer.empty());
    input.pointer(In::kLeftMouseDown, {}, true);
    input.pointer(In::kLeftMouseDown, {}, false);
    EXPECT_EQ(calls, 0);
}

// A handler that stops and destroys its own monitor and another one while it is being called,
// on either side: the other monitor's handler is not called for that event nor later ones.
TEST_F(PZEventMonitorTest, HandlerDestroysItsOwnAndAnotherMonitorDuringDispatch) {
    for (bool local : {true, false}) {
        for (bool otherFirst : {true, false}) {
            // Both registration orders are tried, so other is registered either before or after
            // self.
            std::unique_ptr<PZEventMonitor> self, other;
            int otherCalls = 0, selfCalls = 0;
            auto makeOther = [&] {
                other = PZEventMonitor::bothMonitorWithEvent(
                    In::kAnyPointerMask, [&](const PZEvent&) { ++otherCalls; }, input);
                other->start();
            };
            if (otherFirst) makeOther();
            self = PZEventMonitor::bothMonitorWithEvent(
                In::kAnyPointerMask,
                [&, text = std::string(64, 'x')](const PZEvent&) {
                    ++selfCalls;
                    self->stop();
                    self.reset();                 // the running handler's own monitor
                    other.reset();                // and one more
                    EXPECT_EQ(text.size(), 64u);  // its captures are still alive
                },
                input);
            self->start();
            if (!otherFirst) makeOther();
            input.pointer(In::kLeftMouseDown, {}, local);
            // The second event reaches neither monitor, since both are gone.
            input.pointer(In::kLeftMouseUp, {}, local);
            EXPECT_EQ(selfCalls, 1);
            // When other registered first, it already got the first event before self ran. When it
            // registered after, it gets nothing for that event either.
            EXPECT_EQ(otherCalls, otherFirst ? 1 : 0);
            EXPECT_TRUE(input.localPointer.empty() && input.globalPointer.empty());
        }
    }
}

TEST_F(PZEventMonitorTest, NewMaskTakesEffectAtTheNextStart) {
    auto monitor = PZEventMonitor::globalMonitorWithEvent(8, record(), input);
    monitor->start();
    // The new mask is stored, but the running watch keeps mask 8 until the next start.
    monitor->setMask(32);
    input.pointer(In::kMouseMoved, {}, false);
    input.pointer(In::kRightMouseDown, {}, false);
    monitor->start();
    input.pointer(In::kMouseMoved, {}, false);
    input.pointer(In::kRightMouseDown, {}, false);
    // Before the restart only the right press passes mask 8; after it only the move passes mask
    // 32.
    EXPECT_EQ(seen, (std::vector<In::EventType>{In::kRightMouseDown, In::kMouseMoved}));
}

}  // namespace
}  // namespace mivora

/*
 * Tests the screen-snip session run by a Snip object over fake input monitors, screen geometry,
 * screen capture, desktop events and snip windows. The fixture builds its own Snip from those
 * fakes, with a window factory that gives each new FakeSnipWindow the shared seat and a flush
 * callback that counts its calls. Each test starts a session with startWithCompletion and drives
 * it through presses, drags, moves and keys on the fake windows and monitor. It then checks how
 * often the completion ran, what image it got, and, through expectEnded, that every window,
 * monitor, watch and controller is gone again.
 */
#include "translate/snip/Snip.h"

#include <gtest/gtest.h>

#include "fakes/FakeDesktopEvents.h"
#include "fakes/FakeInputMonitor.h"
#include "fakes/FakeScreenCapture.h"
#include "fakes/FakeScreenGeometry.h"
#include "fakes/FakeSnipWindow.h"
#include "support/GtkmmTest.h"

namespace mivora::test {
namespace {

using Point = ScreenGeometry::Point;
using Pixbuf = Glib::RefPtr<Gdk::Pixbuf>;

// Both calls to shared() must return the same address, and that object must not be snapshotting
// before anyone starts it.
TEST(Snip, IsOneObjectThatStartsIdle) {
    EXPECT_EQ(&Snip::shared(), &Snip::shared());
    EXPECT_FALSE(Snip::shared().isSnapshotting());
}

// The fake screen's code (red x, green y, mod 256) of an image's pixel.
std::pair<int, int> pixel(const Pixbuf& image, int x, int y) {
    // The byte offset uses the rowstride, not width times channels, because rows may be padded.
    // For example, (3, 2) with a rowstride of 100 and 4 channels gives 200 + 12 = 212; the first
    // two channels there are red and green.
    const guint8* p = image->get_pixels() + y * image->get_rowstride() + x * image->get_n_channels();
    return {p[0], p[1]};
}

// Holds what one completion saw: how many times it ran, and the last image it got, which stays
// null when the session was cancelled.
struct Result {
    int calls = 0;
    Pixbuf image;
};

// Two monitors: 1440 x 900 at scale 2 (primary), and 800 x 600 at scale 1 to its right.
class SnipSession : public GtkmmTest {
  public:
    void SetUp() override {
        // Each entry gives the frame, the primary flag, an empty field and the scale. The second
        // monitor starts at x 1440, where the first one ends, and the pointer starts on the first
        // monitor, so window 0 takes the seat.
        geometry.monitorList = {{{0, 0, 1440, 900}, true, {}, 2},
                                {{1440, 0, 800, 600}, false, {}, 1}};
        geometry.pointer = Point{100, 100};
    }

    // The lambda captures r by reference, so r must outlive the session. Each run counts one call
    // and moves the image in, or a null image when the session was cancelled.
    Snip::Completion record(Result& r) {
        return [&r](Pixbuf image) {
            ++r.calls;
            r.image = std::move(image);
        };
    }
    // Windows are indexed in creation order; the first test checks that this matches the order of
    // monitorList. at() throws if no window has that index.
    FakeSnipWindow& window(size_t i) { return *seat->windows.at(i); }
    SnipViewController& view(size_t i) { return *window(i).controller; }
    // The pointer moves with no button held: the session hears it through its monitor.
    void moveTo(Point p, bool overOurWindow = true) {
        // The fake geometry's pointer is set before the event is sent, so the position the session
        // reads back agrees with the event it hears.
        geometry.pointer = p;
        input.pointer(InputMonitor::kMouseMoved, p, overOurWindow);
    }
    // Everything the session set up is gone again.
    void expectEnded() {
        EXPECT_FALSE(snip.isSnapshotting());
        EXPECT_TRUE(seat->windows.empty());
        EXPECT_EQ(seat->holder, nullptr);
        EXPECT_TRUE(input.localPointer.empty());
        EXPECT_TRUE(input.globalPointer.empty());
        EXPECT_TRUE(desktop.switches.empty());
        EXPECT_TRUE(desktop.screens.empty());
        EXPECT_EQ(snip.currentMainWindowController(), nullptr);
        EXPECT_TRUE(snip.windowControllers().empty());
    }

    FakeInputMonitor input;
    FakeScreenGeometry geometry;
    FakeScreenCapture capture;
    FakeDesktopEvents desktop;
    std::shared_ptr<FakeSnipWindow::Seat> seat = std::make_shared<FakeSnipWindow::Seat>();
    int flushes = 0;
    // The window factory and the flush callback capture this and read seat and flushes. Those
    // members are declared above snip, so they are built before snip is constructed.
    Snip snip{{input, geometry, capture, desktop,
               [this] { return std::make_unique<FakeSnipWindow>(seat); }, [this] { ++flushes; }}};
};

TEST_F(SnipSession, CoversEveryMonitorAndTheOneUnderThePointerTakesTheSeat) {
    Result r;
    snip.startWithCompletion(record(r));
    EXPECT_TRUE(snip.isSnapshotting());
    // One capture request and one window for each monitor.
    ASSERT_EQ(capture.requests.size(), 2u);
    ASSERT_EQ(seat->windows.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(window(i).frame(), geometry.monitorList[i].frame);
        EXPECT_TRUE(window(i).visible);
    }
    // Each picture at its monitor's scale.
    EXPECT_EQ(view(0).image()->get_width(), 2880);
    EXPECT_EQ(view(0).image()->get_height(), 1800);
    EXPECT_EQ(view(1).image()->get_width(), 800);
    EXPECT_TRUE(window(0).isMainAndKey());
    EXPECT_FALSE(view(0).focusView().hidden);
    EXPECT_TRUE(view(1).focusView().hidden);
    EXPECT_EQ(snip.currentMainWindowController()->window(), &window(0));
    // Both monitors of both kinds, and both watches.
    EXPECT_EQ(input.localPointer.size(), 2u);
    EXPECT_EQ(input.globalPointer.size(), 2u);
    EXPECT_EQ(desktop.switches.size(), 1u);
    EXPECT_EQ(desktop.screens.size(), 1u);

    // The magnifier and the seat follow the pointer to the other monitor.
    moveTo({1500, 100}, false);
    EXPECT_TRUE(window(1).isMainAndKey());
    EXPECT_TRUE(view(0).focusView().hidden);
    EXPECT_FALSE(view(1).focusView().hidden);
    // x 1500 lies 60 points past the second monitor's left edge at 1440, so the location is given
    // relative to that monitor.
    EXPECT_EQ(view(1).focusView().locationTextField, "坐标: (60, 100)");

    // A drag begun there stays there, with its magnifier, while the pointer crosses over.
    window(1).press({1500, 100});
    window(1).drag({1000, 300});
    moveTo({1000, 300});
    EXPECT_TRUE(window(1).isMainAndKey());
    EXPECT_TRUE(view(0).focusView().hidden);
    EXPECT_FALSE(view(1).focusView().hidden);
    // The pointer is at x 1000, on the first monitor, but the drag belongs to the second monitor,
    // so the shown x is held at that monitor's edge, 0.
    EXPECT_EQ(view(1).focusView().locationTextField, "坐标: (0, 300)");
    // Both ends count: x runs 1440..1500, giving 61, and y runs 100..300, giving 201.
    EXPECT_EQ(view(1).focusView().sizeTextFiled, "尺寸: (61, 201)");

    // Stdout is captured so the test can find the success line the session prints.
    testing::internal::CaptureStdout();
    window(1).release({1000, 300});
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("截图结束：成功"), std::string::npos) << log;
    ASSERT_EQ(r.calls, 1);
    ASSERT_TRUE(r.image);
    // Cut at the monitor's left edge; the square at a point lies above it in GDK's terms.
    EXPECT_EQ(r.image->get_width(), 61);
    EXPECT_EQ(r.image->get_height(), 201);
    // The red channel is 1440 % 256 = 160, which is the second monitor's left edge in global x.
    EXPECT_EQ(pixel(r.image, 0, 0), std::make_pair(1440 % 256, 99));
    expectEnded();
    // The flush callback must have run at least once by the end of the session.
    EXPECT_GE(flushes, 1);
}

TEST_F(SnipSession, ASelectionAtScale2IsCutPixelForPixel) {
    Result r;
    snip.startWithCompletion(record(r));
    // 100 x 50 points: both end squares count.
    window(0).press({10, 20});
    // x 10..109 and y 20..69, both inclusive, give 100 x 50 points.
    window(0).drag({109, 69});
    EXPECT_EQ(view(0).focusView().sizeTextFiled, "尺寸: (100, 50)");
    window(0).release({109, 69});
    ASSERT_TRUE(r.image);
    // At scale 2 the 100 x 50 point selection becomes 200 x 100 pixels.
    ASSERT_EQ(r.image->get_width(), 200);
    ASSERT_EQ(r.image->get_height(), 100);
    // Pixels are sampled on a grid of every 7th column and every 9th row. The red offset of 20 is
    // the 10-point left edge times scale 2.
    for (int y = 0; y < 100; y += 9)
        for (int x = 0; x < 200; x += 7)
            ASSERT_EQ(pixel(r.image, x, y), std::make_pair((20 + x) % 256, (38 + y) % 256))
                << x << "," << y;
}

TEST_F(SnipSession, EveryCancelEndsWithNoImage) {
    struct Case {
        const char* name;
        std::function<void(SnipSession&)> act;
        // Every case must cancel with no image; only the click and the tiny drag also print the
        // failure line.
        bool endLine;  // "截图结束：失败" is written
    };
    const Case cases[] = {
        {"a right click elsewhere",
         [](SnipSession& t) {
             t.input.pointer(InputMonitor::kRightMouseDown, {5, 5}, false);
         },
         false},
        {"a right click on a capture window",
         [](SnipSession& t) { t.input.pointer(InputMonitor::kRightMouseDown, {5, 5}, true); },
         false},
        {"Escape", [](SnipSession& t) { t.window(1).key(SnipWindow::kEscape); }, false},
        {"another desktop", [](SnipSession& t) { t.desktop.switchDesktop(); }, false},
        {"the monitors changed", [](SnipSession& t) { t.desktop.changeScreens(); }, false},
        {"a click", [](SnipSession& t) {
             t.window(0).press({50, 50});
             t.window(0).release({50, 50});
         },
         true},
        {"a drag of 3 points", [](SnipSession& t) {
             t.window(0).press({50, 50});
             t.window(0).drag({53, 80});
             t.window(0).release({53, 80});
         },
         true},
    };
    // All cases reuse one fixture. That works only because expectEnded confirms that each case
    // fully tore down its session before the next case starts.
    for (const auto& c : cases) {
        Result r;
        snip.startWithCompletion(record(r));
        window(0).key('q');  // other keys are left alone
        ASSERT_TRUE(snip.isSnapshotting()) << c.name;
        testing::internal::CaptureStdout();
        c.act(*this);
        const std::string log = testing::internal::GetCapturedStdout();
        EXPECT_EQ(r.calls, 1) << c.name;
        EXPECT_FALSE(r.image) << c.name;
        EXPECT_EQ(log.find("截图结束：失败") != std::string::npos, c.endLine) << c.name << log;
        expectEnded();
    }
    // Calling stop with no session running must change nothing.
    snip.stop();  // idle: nothing
    EXPECT_FALSE(snip.isSnapshotting());
}

TEST_F(SnipSession, AStartWhileRunningReplacesTheCompletionAndTellsTheOldOne) {
    Result first, second;
    snip.startWithCompletion(record(first));
    snip.startWithCompletion(record(second));
    // The second start reuses the running session, so no new capture is requested and no new
    // windows are made.
    EXPECT_EQ(capture.requests.size(), 2u);  // no second capture
    EXPECT_EQ(seat->windows.size(), 2u);
    EXPECT_EQ(first.calls, 1);  // told at once, with no image
    EXPECT_FALSE(first.image);
    // After this call the completion stored by the second start is still present.
    snip.startWithCompletion(nullptr);  // an empty one leaves the stored one
    EXPECT_TRUE(snip.completion());
    window(0).press({10, 10});
    window(0).drag({20, 20});
    window(0).release({20, 20});
    EXPECT_EQ(first.calls, 1);
    EXPECT_EQ(second.calls, 1);
    EXPECT_TRUE(second.image);
}

TEST_F(SnipSession, ACompletionMayStartTheNextSession) {
    Result next;
    // The completion starts a new session from inside the end of the old one. The old windows must
    // already be gone, since the count is 2 and not 4 afterwards.
    snip.startWithCompletion([&](Pixbuf) { snip.startWithCompletion(record(next)); });
    window(0).key(SnipWindow::kEscape);
    ASSERT_TRUE(snip.isSnapshotting());
    EXPECT_EQ(seat->windows.size(), 2u);
    window(0).key(SnipWindow::kEscape);  // the new session's own completion was kept
    EXPECT_EQ(next.calls, 1);
    expectEnded();
}

TEST_F(SnipSession, ARefusedGrabIsAskedForAgainAtTheNextMove) {
    // With refuse set, the seat turns down each grab but still counts it in grabs.
    seat->refuse = true;
    snip.startWithCompletion(nullptr);
    EXPECT_EQ(seat->grabs, 1);
    EXPECT_FALSE(window(0).isMainAndKey());
    testing::internal::CaptureStdout();
    moveTo({120, 100});
    // A refused grab is logged and asked for again on the next move.
    EXPECT_NE(testing::internal::GetCapturedStdout().find("设置 main window"), std::string::npos);
    EXPECT_EQ(seat->grabs, 2);
    seat->refuse = false;
    moveTo({130, 100});
    EXPECT_TRUE(window(0).isMainAndKey());
    moveTo({140, 100});
    // Once the grab is held, further moves do not ask for it again.
    EXPECT_EQ(seat->grabs, 3);  // held: not asked for again
    snip.stop();
    expectEnded();
}

TEST_F(SnipSession, WithoutAnyMonitorTheSessionEndsAtOnce) {
    // With no monitors, the completion runs during start and nothing is left behind.
    geometry.monitorList.clear();
    Result r;
    snip.startWithCompletion(record(r));
    EXPECT_EQ(r.calls, 1);
    expectEnded();
}

TEST_F(SnipSession, TheMagnifiersSampleIsBlackPastTheScreensEdge) {
    snip.startWithCompletion(nullptr);
    const Pixbuf picture = view(0).image();
    // Inside: the 20-point square at scale 2, straight from the picture.
    const Pixbuf inside = SnipViewController::sample(picture, {700, 450}, 2);
    ASSERT_EQ(inside->get_width(), 40);
    EXPECT_EQ(pixel(inside, 0, 0), std::make_pair(1380 % 256, 880 % 256));
    // On the bottom left corner only the upper right quarter lies on the screen.
    const Pixbuf corner = SnipViewController::sample(picture, {0, 0}, 2);
    ASSERT_EQ(corner->get_width(), 40);
    ASSERT_EQ(corner->get_height(), 40);
    // Column 20 of the sample is screen x 0, and the green value 1780 is 1800 − 20.
    EXPECT_EQ(pixel(corner, 20, 0), std::make_pair(0, 1780 % 256));
    EXPECT_EQ(pixel(corner, 39, 19), std::make_pair(19, 1799 % 256));
    // Every sampled spot off the screen reads (0, 0), which is black.
    for (const auto& [x, y] : {std::pair{0, 0}, {19, 19}, {20, 20}, {39, 39}, {0, 39}})
        EXPECT_EQ(pixel(corner, x, y), std::make_pair(0, 0)) << x << "," << y;
    // The magnifier at the top left corner says (0, 0).
    moveTo({0, 0});
    EXPECT_EQ(view(0).focusView().locationTextField, "坐标: (0, 0)");
    snip.stop();
}

}  // namespace
}  // namespace mivora::test

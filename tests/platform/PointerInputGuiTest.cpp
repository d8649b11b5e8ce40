#include <gtest/gtest.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/ui/PZEventMonitor.h"
#include "platform/InputMonitor.h"
#include "platform/KeySynth.h"
#include "support/ClipboardLock.h"
#include "support/GtkmmTest.h"
#include "support/X11Input.h"

// Xlib's macros clash with gtkmm and GoogleTest: it comes last.
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <gdk/gdkx.h>

#include "platform/linux/XDisplayConnection.h"

namespace mivora {
namespace {

using namespace std::chrono_literals;
using In = InputMonitor;
using Point = ScreenGeometry::Point;

// Another X client, on its own connection, with one plain window that asks for button and
// motion events, so a press there gives it the implicit grab of the drag. It also plays the
// pointer through XTest.
class OtherClient {
  public:
    OtherClient() : display_(XOpenDisplay(nullptr)) {}
    ~OtherClient() {
        if (!display_) return;
        if (window_) XDestroyWindow(display_, window_);
        XCloseDisplay(display_);
    }
    explicit operator bool() const { return display_ != nullptr; }

    bool showWindow(int x, int y, int size) {
        XSetWindowAttributes a{};
        a.event_mask = ButtonPressMask | ButtonReleaseMask | PointerMotionMask;
        a.background_pixel = BlackPixel(display_, DefaultScreen(display_));
        window_ = XCreateWindow(display_, DefaultRootWindow(display_), x, y, size, size, 0,
                                CopyFromParent, InputOutput, CopyFromParent,
                                CWEventMask | CWBackPixel, &a);
        XMapRaised(display_, window_);
        return test::runUntil([&] {
            XWindowAttributes attributes{};
            XGetWindowAttributes(display_, window_, &attributes);
            return attributes.map_state == IsViewable;
        });
    }
    void moveTo(Point p) {
        XTestFakeMotionEvent(display_, -1, int(p.x), int(p.y), CurrentTime);
        XFlush(display_);
    }
    void button(unsigned physical, bool down) {
        XTestFakeButtonEvent(display_, physical, down, CurrentTime);
        XFlush(display_);
    }
    // A move the server makes delayMs after the requests before it.
    void moveLater(Point p, unsigned long delayMs) {
        XTestFakeMotionEvent(display_, -1, int(p.x), int(p.y), delayMs);
        XFlush(display_);
    }
    // Returns once the server has made every event asked for.
    void sync() { XSync(display_, False); }
    // With the pointer at the path's first point: press, move along it, release.
    void drag(unsigned physical, const std::vector<Point>& path) {
        button(physical, true);
        for (size_t i = 1; i < path.size(); ++i) moveTo(path[i]);
        button(physical, false);
    }
    // The core events its window received so far.
    std::vector<int> received() {
        XSync(display_, False);
        std::vector<int> types;
        while (XPending(display_) > 0) {
            XEvent e;
            XNextEvent(display_, &e);
            types.push_back(e.type);
        }
        return types;
    }
    Display* display() const { return display_; }

  private:
    Display* display_;
    Window window_ = 0;
};

class PointerInput : public test::GtkmmTest {
  protected:
    test::ClipboardLock lock;  // the pointer and the keyboard focus are the display's

    struct Recorder {
        std::vector<PZEvent> events;
        PZEventMonitor::Handler handler() {
            return [this](const PZEvent& e) { events.push_back(e); };
        }
        std::vector<int> types() const {
            std::vector<int> t;
            for (const auto& e : events) t.push_back(e.type);
            return t;
        }
        bool released() const { return !events.empty() && events.back().type == In::kLeftMouseUp; }
    };
};

// One event as "type@x,y", for comparing what GTK got with what a monitor saw.
std::string seenAs(int type, Point p) {
    return std::to_string(type) + "@" + std::to_string(int(p.x)) + "," + std::to_string(int(p.y));
}

constexpr uint64_t kDragMask =
    In::kLeftMouseDownMask | In::kLeftMouseUpMask | In::kLeftMouseDraggedMask;

// Press at the first point, move through the other three, release at the last.
std::vector<Point> pathFrom(Point start) {
    return {start,
            {start.x + 10, start.y + 5},
            {start.x + 20, start.y + 10},
            {start.x + 30, start.y + 15}};
}

// A drag in another client's window reaches the global monitor whole, during that client's
// implicit grab; the same drag over our own window reaches only the local monitor, and GTK gets
// every event the local monitor saw, unchanged. Keys keep working on the same connection.
TEST_F(PointerInput, DragsReachTheSideOfTheirWindowAndKeysStillWork) {
    // As at launch: the hot key and the key watcher come first.
    auto& input = InputMonitor::shared();
    std::vector<bool> hot;
    int escapes = 0;
    auto hotKey =
        input.grabHotKey(XK_q, In::kControl, [&](const In::KeyEvent& e) { hot.push_back(e.down); });
    auto watcher = input.watchKeys([&](const In::KeyEvent& e) {
        if (e.keysym == XK_Escape && e.down) ++escapes;
    });
    ASSERT_TRUE(hotKey && watcher);
    ASSERT_TRUE(x11::xinput());
    EXPECT_TRUE(x11::xinput()->passesGrabs())
        << x11::xinput()->major << "." << x11::xinput()->minor;

    Gtk::Window ours;
    ours.set_default_size(300, 300);
    ours.move(40, 40);
    ours.add_events(Gdk::POINTER_MOTION_MASK | Gdk::BUTTON_MOTION_MASK | Gdk::BUTTON_PRESS_MASK |
                    Gdk::BUTTON_RELEASE_MASK);
    // GTK emits a toplevel's event signals twice for one event: count each event once (no two
    // events of these drags have the same type and place).
    std::vector<std::string> gtkGot;
    auto gotByGtk = [&](const GdkEvent*, int type, double x, double y) {
        const auto seen = seenAs(type, {x, y});
        if (gtkGot.empty() || gtkGot.back() != seen) gtkGot.push_back(seen);
        return false;
    };
    ours.signal_button_press_event().connect([&](GdkEventButton* e) {
        return e->button == 1 &&
               gotByGtk(reinterpret_cast<GdkEvent*>(e), In::kLeftMouseDown, e->x_root, e->y_root);
    });
    ours.signal_button_release_event().connect([&](GdkEventButton* e) {
        return e->button == 1 &&
               gotByGtk(reinterpret_cast<GdkEvent*>(e), In::kLeftMouseUp, e->x_root, e->y_root);
    });
    ours.signal_motion_notify_event().connect([&](GdkEventMotion* e) {
        const int type = (e->state & GDK_BUTTON1_MASK) ? In::kLeftMouseDragged : In::kMouseMoved;
        return gotByGtk(reinterpret_cast<GdkEvent*>(e), type, e->x_root, e->y_root);
    });
    ASSERT_TRUE(test::showFocused(ours));
    GdkWindow* ourWindow = gtk_widget_get_window(GTK_WIDGET(ours.gobj()));
    int ox = 0, oy = 0;
    gdk_window_get_origin(ourWindow, &ox, &oy);

    OtherClient other;
    ASSERT_TRUE(other);
    ASSERT_TRUE(other.showWindow(600, 100, 300));

    Recorder global, local;
    auto globalMonitor =
        PZEventMonitor::globalMonitorWithEvent(kDragMask | In::kMouseMovedMask, global.handler());
    auto localMonitor = PZEventMonitor::localMonitorWithEvent(In::kAnyPointerMask, local.handler());
    globalMonitor->start();
    localMonitor->start();

    // Over the other client's window.
    const auto path = pathFrom({650, 150});
    other.moveTo({path[0].x - 5, path[0].y});  // a move even if the pointer was already there
    other.moveTo(path[0]);
    ASSERT_TRUE(test::runUntil([&] {
        return !global.events.empty() && global.events.back().type == In::kMouseMoved &&
               global.events.back().location == path[0];
    }));
    global.events.clear();
    other.drag(1, path);
    ASSERT_TRUE(test::runUntil([&] { return global.released(); }))
        << testing::PrintToString(global.types());
    EXPECT_EQ(global.types(),
              (std::vector<int>{In::kLeftMouseDown, In::kLeftMouseDragged, In::kLeftMouseDragged,
                                In::kLeftMouseDragged, In::kLeftMouseUp}));
    EXPECT_EQ(global.events.back().location, path.back());
    EXPECT_TRUE(local.events.empty()) << testing::PrintToString(local.types());
    const auto otherGot = other.received();
    for (int type : {ButtonPress, MotionNotify, ButtonRelease}) {
        EXPECT_NE(std::find(otherGot.begin(), otherGot.end(), type), otherGot.end())
            << "the other client never got event " << type;
    }

    // Over our own window.
    global.events.clear();
    const auto ourPath = pathFrom({double(ox + 60), double(oy + 60)});
    other.moveTo(ourPath[0]);
    ASSERT_TRUE(test::runUntil(
        [&] { return !local.events.empty() && local.events.back().location == ourPath[0]; }));
    local.events.clear();
    gtkGot.clear();
    other.drag(1, ourPath);
    ASSERT_TRUE(test::runUntil([&] { return local.released(); }))
        << testing::PrintToString(local.types());
    // GDK may fold queued motions into one: one or more drags between the press and release.
    const auto kinds = local.types();
    ASSERT_GE(kinds.size(), 3u);
    EXPECT_EQ(kinds.front(), In::kLeftMouseDown);
    for (size_t i = 1; i + 1 < kinds.size(); ++i) EXPECT_EQ(kinds[i], In::kLeftMouseDragged);
    const auto& release = local.events.back();
    EXPECT_EQ(release.location, ourPath.back());
    EXPECT_EQ(release.window, ourWindow);
    EXPECT_EQ(release.windowLocation, (Point{ourPath.back().x - ox, ourPath.back().y - oy}));
    std::vector<std::string> localSaw;
    for (const auto& e : local.events) localSaw.push_back(seenAs(e.type, e.location));
    EXPECT_EQ(gtkGot, localSaw);
    EXPECT_TRUE(global.events.empty()) << testing::PrintToString(global.types());

    // Keys still arrive on the same connection.
    KeySynth::shared().press(XK_q, KeySynth::kControl);
    KeySynth::shared().press(XK_Escape, 0);
    EXPECT_TRUE(test::runUntil([&] { return hot.size() == 2 && escapes == 1; }))
        << hot.size() << " " << escapes;
}

// A tray application often has no window shown at all: a drag in another client's window still
// reaches the global monitor whole, and so does plain motion.
TEST_F(PointerInput, DragsArriveWithNoWindowOfOursShown) {
    OtherClient other;
    ASSERT_TRUE(other);
    ASSERT_TRUE(other.showWindow(600, 100, 300));
    Recorder global;
    auto monitor =
        PZEventMonitor::globalMonitorWithEvent(kDragMask | In::kMouseMovedMask, global.handler());
    monitor->start();

    const auto path = pathFrom({660, 160});
    other.moveTo({path[0].x - 5, path[0].y});
    other.moveTo(path[0]);
    ASSERT_TRUE(test::runUntil([&] {
        return !global.events.empty() && global.events.back().type == In::kMouseMoved &&
               global.events.back().location == path[0];
    })) << testing::PrintToString(global.types());
    global.events.clear();
    other.drag(1, path);
    ASSERT_TRUE(test::runUntil([&] { return global.released(); }))
        << testing::PrintToString(global.types());
    EXPECT_EQ(global.types(),
              (std::vector<int>{In::kLeftMouseDown, In::kLeftMouseDragged, In::kLeftMouseDragged,
                                In::kLeftMouseDragged, In::kLeftMouseUp}));
    EXPECT_EQ(global.events.back().location, path.back());
}

// Whether this process's connection asks the server for raw motion.
bool rawMotionSelected() {
    Display* d = x11::connection();
    int count = 0;
    XIEventMask* masks = XIGetSelectedEvents(d, DefaultRootWindow(d), &count);
    bool selected = false;
    for (int i = 0; i < count; ++i) {
        selected |=
            masks[i].mask_len > XI_RawMotion / 8 && XIMaskIsSet(masks[i].mask, XI_RawMotion);
    }
    if (masks) XFree(masks);
    return selected;
}

// Each raw motion event wakes the main loop: with drags watched and plain moves not, motion is
// asked for only from a press to its release. A drag whose moves all came before that still
// shows, as one move at its release.
TEST_F(PointerInput, WithOnlyDragsWatchedMotionIsAskedForOnlyWhileAButtonIsHeld) {
    OtherClient other;
    ASSERT_TRUE(other);
    ASSERT_TRUE(other.showWindow(600, 100, 300));
    Recorder global;
    auto monitor = PZEventMonitor::globalMonitorWithEvent(kDragMask, global.handler());
    monitor->start();
    EXPECT_FALSE(rawMotionSelected());

    // At a hand's pace: the moves come once the press was seen.
    const auto path = pathFrom({650, 150});
    other.moveTo(path[0]);
    other.button(1, true);
    ASSERT_TRUE(test::runUntil([&] { return !global.events.empty(); }));
    EXPECT_TRUE(rawMotionSelected());
    for (size_t i = 1; i < path.size(); ++i) {
        other.moveTo(path[i]);
        ASSERT_TRUE(test::runUntil([&] { return global.events.size() == i + 1; }))
            << testing::PrintToString(global.types());
    }
    other.button(1, false);
    ASSERT_TRUE(test::runUntil([&] { return global.released(); }));
    EXPECT_EQ(global.types(),
              (std::vector<int>{In::kLeftMouseDown, In::kLeftMouseDragged, In::kLeftMouseDragged,
                                In::kLeftMouseDragged, In::kLeftMouseUp}));
    EXPECT_FALSE(rawMotionSelected());

    // A click where the drag ended shows no move.
    global.events.clear();
    other.button(1, true);
    other.button(1, false);
    ASSERT_TRUE(test::runUntil([&] { return global.released(); }));
    EXPECT_EQ(global.types(), (std::vector<int>{In::kLeftMouseDown, In::kLeftMouseUp}));

    // A drag over while our main loop was busy (the test waits on the server): its moves came
    // before motion was asked for, and it shows as one move at its release.
    global.events.clear();
    const auto late = pathFrom({700, 250});
    other.moveTo(late[0]);
    other.button(1, true);
    for (size_t i = 1; i < late.size(); ++i) other.moveLater(late[i], 3);
    other.button(1, false);
    other.sync();
    ASSERT_TRUE(test::runUntil([&] { return global.released(); }));
    EXPECT_EQ(global.types(),
              (std::vector<int>{In::kLeftMouseDown, In::kLeftMouseDragged, In::kLeftMouseUp}));
    EXPECT_EQ(global.events[1].location, late.back());
    EXPECT_FALSE(rawMotionSelected());

    // A click right after moves, while the loop was busy: no drag.
    global.events.clear();
    other.moveTo({late.back().x + 5, late.back().y});
    other.moveTo({late.back().x + 9, late.back().y});
    other.button(1, true);
    other.button(1, false);
    other.sync();
    ASSERT_TRUE(test::runUntil([&] { return global.released(); }));
    EXPECT_EQ(global.types(), (std::vector<int>{In::kLeftMouseDown, In::kLeftMouseUp}));

    // A watcher of plain moves has motion asked for at all times.
    auto moves = PZEventMonitor::globalMonitorWithEvent(In::kMouseMovedMask, [](const PZEvent&) {});
    moves->start();
    EXPECT_TRUE(rawMotionSelected());
    moves->stop();
    EXPECT_FALSE(rawMotionSelected());
}

// A left-handed user's primary button is the physical right one: it reports as left, for
// every client, and the mapping is read again when it changes.
TEST_F(PointerInput, ButtonsFollowThePointerMapping) {
    OtherClient other;
    ASSERT_TRUE(other);
    ASSERT_TRUE(other.showWindow(600, 100, 300));
    Recorder global;
    auto monitor =
        PZEventMonitor::globalMonitorWithEvent(In::kLeftMouseDownMask | In::kLeftMouseUpMask |
                                                   In::kRightMouseDownMask | In::kRightMouseUpMask,
                                               global.handler());
    monitor->start();

    unsigned char map[256];
    const int count = XGetPointerMapping(other.display(), map, 256);
    ASSERT_GE(count, 3);
    struct Restore {
        Display* d;
        std::vector<unsigned char> map;
        ~Restore() {
            XSetPointerMapping(d, map.data(), int(map.size()));
            XSync(d, False);
        }
    } restore{other.display(), std::vector<unsigned char>(map, map + count)};

    std::vector<unsigned char> swapped(map, map + count);
    std::swap(swapped[0], swapped[2]);
    ASSERT_EQ(XSetPointerMapping(other.display(), swapped.data(), count), MappingSuccess);
    XSync(other.display(), False);

    other.moveTo({700, 200});
    for (unsigned physical : {3u, 1u}) {
        other.button(physical, true);
        other.button(physical, false);
    }
    ASSERT_TRUE(test::runUntil([&] { return global.events.size() == 4; })) << global.events.size();
    EXPECT_EQ(global.types(), (std::vector<int>{In::kLeftMouseDown, In::kLeftMouseUp,
                                                In::kRightMouseDown, In::kRightMouseUp}));
}

}  // namespace
}  // namespace mivora

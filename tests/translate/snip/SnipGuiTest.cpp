#include <gdkmm/general.h>
#include <gtest/gtest.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/window.h>

#include <optional>
#include <utility>

#include "platform/ScreenCapture.h"
#include "platform/ScreenGeometry.h"
#include "support/GtkmmTest.h"
#include "support/Screenshot.h"
#include "support/X11Input.h"
#include "translate/snip/GtkSnipWindow.h"
#include "translate/snip/Snip.h"

// Xlib's macros clash with gtkmm and GoogleTest: it comes last.
#include <gdk/gdkx.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace mivora {
namespace {

using namespace std::chrono_literals;
using Pixbuf = Glib::RefPtr<Gdk::Pixbuf>;

// The test's own X client: the user's pointer and keyboard, and a window manager's desktop
// property. Positions in device pixels.
class User {
  public:
    User() : display_(XOpenDisplay(nullptr)) {}
    ~User() {
        if (display_) XCloseDisplay(display_);
    }
    explicit operator bool() const { return display_ != nullptr; }
    void moveTo(int x, int y) {
        XTestFakeMotionEvent(display_, -1, x, y, CurrentTime);
        XFlush(display_);
    }
    void button(unsigned button, bool down) {
        XTestFakeButtonEvent(display_, button, down, CurrentTime);
        XFlush(display_);
    }
    // The screen's size in device pixels.
    std::pair<int, int> screenSize() {
        const int screen = DefaultScreen(display_);
        return {DisplayWidth(display_, screen), DisplayHeight(display_, screen)};
    }
    void key(KeySym keysym) {
        const KeyCode code = XKeysymToKeycode(display_, keysym);
        XTestFakeKeyEvent(display_, code, True, CurrentTime);
        XTestFakeKeyEvent(display_, code, False, CurrentTime);
        XFlush(display_);
    }
    std::optional<long> desktop() {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        XGetWindowProperty(display_, DefaultRootWindow(display_), atom(), 0, 1, False,
                           XA_CARDINAL, &type, &format, &count, &after, &data);
        std::optional<long> value;
        if (type == XA_CARDINAL && count == 1 && data) value = *reinterpret_cast<long*>(data);
        if (data) XFree(data);
        return value;
    }
    void setDesktop(long value) {
        XChangeProperty(display_, DefaultRootWindow(display_), atom(), XA_CARDINAL, 32,
                        PropModeReplace, reinterpret_cast<unsigned char*>(&value), 1);
        XSync(display_, False);
    }

  private:
    Atom atom() { return XInternAtom(display_, "_NET_CURRENT_DESKTOP", False); }
    Display* display_;
};

// Everything GDK has been sent so far is read and handled.
void settle() {
    gdk_display_sync(gdk_display_get_default());
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
}

// The pattern's device pixel at (x, y) of its window: neighbours all differ.
guint8 red(int x) {
    return static_cast<guint8>(x);
}
guint8 green(int y) {
    return static_cast<guint8>(y * 3);
}
constexpr guint8 kBlue = 0x40;

std::array<guint8, 3> at(const Pixbuf& image, int x, int y) {
    const guint8* p = image->get_pixels() + y * image->get_rowstride() + x * image->get_n_channels();
    return {p[0], p[1], p[2]};
}

// The desktop at scale 2, as GDK_SCALE=2 makes it: the screen's device pixels are a monitor of
// half their width and height. A pattern window of 400 x 300 points at (100, 80) (it fits on a
// screen of 1024 x 768) that also counts the clicks and keys it gets, and the shared session
// with what it hands back.
class SnipOnTheDesktop : public test::GtkmmTest {
  protected:
    static constexpr int kScale = 2;
    static constexpr int kLeft = 100, kTop = 80, kWidth = 400, kHeight = 300;

    void SetUp() override {
        ASSERT_TRUE(user);
        GdkDisplay* display = gdk_display_get_default();
        gdk_x11_display_set_window_scale(display, kScale);
        const auto monitors = ScreenGeometry::shared().monitors();
        ASSERT_EQ(monitors.size(), 1u);
        ASSERT_EQ(monitors[0].scale, kScale);
        screen = user.screenSize();
        const double width = screen.first / kScale, height = screen.second / kScale;
        ASSERT_EQ(monitors[0].frame, (ScreenGeometry::Rect{0, 0, width, height}));

        pattern = Gdk::Pixbuf::create(Gdk::COLORSPACE_RGB, false, 8, kWidth * kScale,
                                      kHeight * kScale);
        for (int y = 0; y < pattern->get_height(); ++y)
            for (int x = 0; x < pattern->get_width(); ++x) {
                guint8* p = pattern->get_pixels() + y * pattern->get_rowstride() + x * 3;
                p[0] = red(x);
                p[1] = green(y);
                p[2] = kBlue;
            }
        area.set_size_request(kWidth, kHeight);
        area.signal_draw().connect([this](const Cairo::RefPtr<Cairo::Context>& cr) {
            cr->scale(1.0 / kScale, 1.0 / kScale);
            Gdk::Cairo::set_source_pixbuf(cr, pattern, 0, 0);
            cr->paint();
            drawn = true;
            return true;
        });
        window.add_events(Gdk::BUTTON_PRESS_MASK | Gdk::KEY_PRESS_MASK);
        window.signal_button_press_event().connect([this](GdkEventButton*) {
            ++clicks;
            return true;
        });
        window.signal_key_press_event().connect([this](GdkEventKey*) {
            ++keys;
            return true;
        });
        window.set_decorated(false);
        window.add(area);
        window.move(kLeft, kTop);
        ASSERT_TRUE(test::showFocused(window));
        ASSERT_TRUE(test::runUntil([this] { return drawn; }));
        settle();
    }

    void TearDown() override { Snip::shared().stop(); }

    // Starts the shared session and waits for its window to hold the seat.
    void start() {
        done.reset();
        Snip::shared().startWithCompletion([this](Pixbuf image) { done = image; });
        ASSERT_TRUE(Snip::shared().isSnapshotting());
        ASSERT_EQ(Snip::shared().windowControllers().size(), 1u);
        snipWindow = Snip::shared().windowControllers()[0]->window();
        ASSERT_TRUE(test::runUntil([this] { return snipWindow->isMainAndKey(); }));
    }
    bool ended() {
        return test::runUntil([] { return !Snip::shared().isSnapshotting(); }) && done;
    }
    // The pattern window gets a click and a key again: nobody holds the seat.
    void expectSeatFree() {
        // The server has the ungrab before the click: otherwise the click could still go to the
        // capture window, as it should.
        settle();
        GdkDisplay* display = gdk_display_get_default();
        GdkSeat* seat = gdk_display_get_default_seat(display);
        EXPECT_FALSE(gdk_display_device_is_grabbed(display, gdk_seat_get_pointer(seat)));
        EXPECT_FALSE(gdk_display_device_is_grabbed(display, gdk_seat_get_keyboard(seat)));
        const int c = clicks, k = keys;
        user.moveTo((kLeft + 10) * kScale, (kTop + 10) * kScale);
        user.button(1, true);
        user.button(1, false);
        ASSERT_TRUE(test::showFocused(window));
        user.key(XK_a);
        EXPECT_TRUE(test::runUntil([&] { return clicks > c && keys > k; }))
            << clicks << " clicks, " << keys << " keys";
    }

    User user;
    std::pair<int, int> screen;  // device pixels
    Glib::RefPtr<Gdk::Pixbuf> pattern;
    Gtk::Window window;
    Gtk::DrawingArea area;
    bool drawn = false;
    int clicks = 0, keys = 0;
    std::optional<Pixbuf> done;  // what the completion got
    SnipWindow* snipWindow = nullptr;
};

TEST_F(SnipOnTheDesktop, ADragCutsTheSelectionsPixelsFromTheFrozenPicture) {
    start();
    SnipViewController* vc = Snip::shared().windowControllers()[0]->snipViewController();
    const Pixbuf picture = vc->image();
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->get_width(), screen.first);  // the root window's pixel size
    EXPECT_EQ(picture->get_height(), screen.second);

    // From (150, 130) to (350, 230) points, in even device pixels so that points are whole.
    user.moveTo(300, 260);
    ASSERT_TRUE(test::runUntil([&] { return !vc->focusView().hidden; }));
    user.button(1, true);
    ASSERT_TRUE(test::runUntil([&] { return vc->isStart(); }));
    user.moveTo(500, 360);
    user.moveTo(700, 460);
    ASSERT_TRUE(test::runUntil([&] { return vc->targetRect().width == 201; }));
    // The magnifier shows beside the pointer: look at it.
    int draws = 0;
    auto* widget = static_cast<GtkSnipWindow*>(snipWindow)->widget();
    const gulong counted = g_signal_connect_after(
        widget, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t*, gpointer n) {
            ++*static_cast<int*>(n);
            return FALSE;
        }),
        &draws);
    gtk_widget_queue_draw(widget);
    ASSERT_TRUE(test::runUntil([&] { return draws > 0; }));
    g_signal_handler_disconnect(widget, counted);
    settle();
    EXPECT_EQ(vc->focusView().locationTextField, "坐标: (350, 230)");
    EXPECT_EQ(vc->focusView().sizeTextFiled, "尺寸: (201, 101)");
    EXPECT_TRUE(test::saveScreenshot(test::testOutputFolder("snip") / "snip-drag.png"));

    user.button(1, false);
    ASSERT_TRUE(ended());
    const Pixbuf image = *done;
    ASSERT_TRUE(image);
    // The selection, both end squares included, is 201 x 101 points: 402 x 202 pixels whose
    // top left is the pixel (300, 258), one point above the press.
    ASSERT_EQ(image->get_width(), 402);
    ASSERT_EQ(image->get_height(), 202);
    for (int y = 0; y < image->get_height(); ++y)
        for (int x = 0; x < image->get_width(); ++x)
            ASSERT_EQ(at(image, x, y), at(picture, 300 + x, 258 + y)) << x << "," << y;
    const int px = 300 - kLeft * kScale, py = 258 - kTop * kScale;  // in the pattern
    EXPECT_EQ(at(image, 0, 0), (std::array<guint8, 3>{red(px), green(py), kBlue}));
    EXPECT_EQ(at(image, 401, 201),
              (std::array<guint8, 3>{red(px + 401), green(py + 201), kBlue}));
    expectSeatFree();
}

TEST_F(SnipOnTheDesktop, RightClickEscapeAndAnotherDesktopEndItWithNoImage) {
    start();
    user.moveTo(400, 400);
    user.button(3, true);
    user.button(3, false);
    ASSERT_TRUE(ended());
    EXPECT_FALSE(*done);

    start();
    user.key(XK_Escape);
    ASSERT_TRUE(ended());
    EXPECT_FALSE(*done);

    // Without a window manager nobody has set the property yet.
    if (!user.desktop()) user.setDesktop(0);
    settle();
    start();
    const long desktop = user.desktop().value_or(0);
    user.setDesktop(desktop);  // a notice that changes nothing is no switch
    settle();
    EXPECT_TRUE(Snip::shared().isSnapshotting());
    user.setDesktop(desktop + 1);
    ASSERT_TRUE(ended());
    EXPECT_FALSE(*done);
    expectSeatFree();
}

}  // namespace
}  // namespace mivora

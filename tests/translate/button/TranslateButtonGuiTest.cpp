#include <gtest/gtest.h>
#include <gdkmm/pixbuf.h>
#include <gdkmm/screen.h>
#include <gtkmm/box.h>
#include <gtkmm/entry.h>
#include <gtkmm/window.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/NotificationCenter.h"
#include "core/ui/DarkModeManager.h"
#include "fakes/FakeAppearanceSource.h"
#include "fakes/FakeWorkspace.h"
#include "fakes/ManualDispatch.h"
#include "platform/Clipboard.h"
#include "platform/Dispatch.h"
#include "platform/InputMonitor.h"
#include "platform/ScreenGeometry.h"
#include "support/ClipboardLock.h"
#include "support/GtkmmTest.h"
#include "support/Screenshot.h"
#include "support/X11Input.h"
#include "translate/button/GtkTranslateWindow.h"
#include "translate/button/SelectionTranslateMonitor.h"
#include "translate/button/TranslateWindowController.h"
#include "translate/region/RegionResultPanel.h"

// Xlib's macros clash with gtkmm and GoogleTest: it comes last.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>

namespace mivora {
namespace {

using namespace std::chrono_literals;
using Point = ScreenGeometry::Point;

// Another X client on its own connection: a plain window that takes button and motion events
// (so a press there gives it the drag's implicit grab), and the pointer played through XTest.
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
        a.background_pixel = WhitePixel(display_, DefaultScreen(display_));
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
    void button(bool down) {
        XTestFakeButtonEvent(display_, 1, down, CurrentTime);
        XFlush(display_);
    }
    // Press at from, move right in steps 5 ms apart (as a hand does, made by the server),
    // release.
    void drag(Point from) {
        moveTo(from);
        button(true);
        for (int i = 1; i <= 6; ++i) {
            XTestFakeMotionEvent(display_, -1, int(from.x) + 10 * i, int(from.y) + 2 * i, 5);
            XFlush(display_);
        }
        button(false);
    }
    void click(Point at) {
        moveTo(at);
        button(true);
        button(false);
    }
    // The window that has the keyboard focus.
    Window focus() {
        Window w = 0;
        int revert = 0;
        XGetInputFocus(display_, &w, &revert);
        return w;
    }

  private:
    Display* display_;
    Window window_ = 0;
};

struct RecordingPanel : RegionResultPanel {
    std::vector<std::string> calls;
    void showWindow(uint64_t mode, bool hidden) override {
        calls.push_back("show " + std::to_string(mode) + (hidden ? " hidden" : ""));
    }
    void setRpdText(const std::string& text) override { calls.push_back("text " + text); }
    void beginTranslators() override { calls.push_back("translate"); }
};

// The button and a margin around it, four times enlarged, for a reviewer.
bool saveButton(const ScreenGeometry::Rect& frame, const std::filesystem::path& file) {
    auto root = Gdk::Screen::get_default()->get_root_window();
    auto picture = Gdk::Pixbuf::create(root, int(frame.x) - 8, int(frame.y) - 8,
                                       int(frame.width) + 16, int(frame.height) + 16);
    if (!picture) return false;
    auto large = picture->scale_simple(picture->get_width() * 4, picture->get_height() * 4,
                                       Gdk::INTERP_NEAREST);
    try {
        large->save(file.string(), "png");
    } catch (const Glib::Error&) {
        return false;
    }
    return true;
}

class TranslateButton : public test::GtkmmTest {
  protected:
    test::ClipboardLock lock;  // the pointer, the focus and PRIMARY are the display's
};

// Drags in another client's window offer the button once, 0.5 s after the drag; the same drag
// over our own window offers nothing.
TEST_F(TranslateButton, DragsOverAnotherClientOfferTheButtonAndDragsOverOursDoNot) {
    OtherClient other;
    ASSERT_TRUE(other);
    ASSERT_TRUE(other.showWindow(500, 100, 300));
    Gtk::Window ours;
    ours.set_default_size(300, 300);
    ours.move(60, 100);
    ASSERT_TRUE(test::showFocused(ours));

    NotificationCenter center;
    int translates = 0;
    int began = 0;
    SelectionTranslateMonitor monitor{{InputMonitor::shared(), Dispatch::shared(), center,
                                       [] { return true; }, [&] { ++translates; },
                                       [&] { ++began; }}};
    monitor.beginGlobalEventMonitor();
    ASSERT_TRUE(monitor.isMonitoring());

    other.drag({550, 150});
    ASSERT_TRUE(test::runUntil([&] { return translates > 0; }));
    EXPECT_EQ(began, 1);
    test::runUntil([] { return false; }, 800ms);  // a second offer would come by now
    EXPECT_EQ(translates, 1);

    other.drag({100, 150});
    test::runUntil([] { return false; }, 1200ms);
    EXPECT_EQ(translates, 1) << "a drag over our window is ours, not a selection elsewhere";
    EXPECT_EQ(began, 1);
}

// The button shows at the pointer without taking the focus from the entry the user selected in;
// a click opens the panel in mode 3 with the selected text. A drag that changed no selection
// offers nothing.
TEST_F(TranslateButton, TheButtonLeavesTheFocusWhereItWasAndAClickOpensThePanel) {
    Gtk::Window editor;
    editor.set_default_size(360, 80);
    editor.move(40, 40);
    Gtk::Entry entry;
    entry.set_text("Guten Morgen");
    editor.add(entry);
    ASSERT_TRUE(test::showFocused(editor));
    entry.grab_focus();
    const Window editorXid = gdk_x11_window_get_xid(editor.get_window()->gobj());

    OtherClient pointer;
    ASSERT_TRUE(pointer);
    pointer.moveTo({300, 300});

    // The 2.5-s hide on a clock of the test's own: a loaded machine may take longer than that
    // between the show and the click.
    test::ManualDispatch clock;
    auto* appearanceSource = new test::FakeAppearanceSource;
    DarkModeManager appearance{std::unique_ptr<AppearanceSource>(appearanceSource), clock};
    appearance.fetch();
    appearance.monitor();
    test::FakeWorkspace workspace;
    RecordingPanel panel;
    GtkTranslateWindow* shown = nullptr;
    TranslateWindowController controller{{
        clock,
        ScreenGeometry::shared(),
        Clipboard::shared(),
        workspace,
        appearance,
        [&] {
            auto w = std::make_unique<GtkTranslateWindow>();
            shown = w.get();
            return w;
        },
        [&]() -> RegionResultPanel& { return panel; },
        [] { return true; },
        [](const std::string&, int64_t) {},
        [](const std::string& key) { return key; },
        [] { return false; },
        [] { return std::string("0861D4"); },
        "Mivora",
    }};
    ASSERT_TRUE(Clipboard::shared().selectionChangeCount()) << "the X server tells PRIMARY's claims";

    // The user selects in the entry; the drag ended.
    controller.selectionBegan();
    const auto claims = Clipboard::shared().selectionChangeCount();
    entry.select_region(0, 5);
    ASSERT_TRUE(test::runUntil([&] {
        return Clipboard::shared().selectionChangeCount() != claims;
    })) << "the claim comes back from the server";
    controller.selectionTranslate();
    ASSERT_TRUE(test::runUntil([&] { return shown && shown->isVisible(); }));
    EXPECT_EQ(controller.contentText(), "Guten");
    test::runUntil([] { return false; }, 200ms);
    EXPECT_EQ(pointer.focus(), editorXid) << "the focus stays with the editor";
    EXPECT_TRUE(entry.has_focus());
    const auto frame = shown->frame();
    EXPECT_EQ(frame.x, 300);
    EXPECT_EQ(frame.y, 300);

    const auto out = test::testOutputFolder("TranslateButton");
    EXPECT_TRUE(test::saveScreenshot(out / "button-light.png"));
    EXPECT_TRUE(saveButton(frame, out / "button-light-large.png"));
    appearanceSource->change("Dark");
    test::runUntil([] { return false; }, 150ms);
    EXPECT_TRUE(saveButton(frame, out / "button-dark-large.png"));

    pointer.click({frame.x + frame.width / 2, frame.y + frame.height / 2});
    ASSERT_TRUE(test::runUntil([&] { return !panel.calls.empty(); }));
    EXPECT_EQ(panel.calls, (std::vector<std::string>{"show 3", "text Guten", "translate"}));
    EXPECT_TRUE(test::runUntil([&] { return !shown->isVisible(); }))
        << "a clicked button's window leaves the screen";
    EXPECT_EQ(pointer.focus(), editorXid) << "a click on the button takes no focus either";
    clock.advance(2.5);  // its hide finds it hidden already

    // A second drag that selected nothing: the old selection is not offered again.
    controller.selectionBegan();
    GtkTranslateWindow* before = shown;
    controller.selectionTranslate();
    bool answered = false;
    Clipboard::shared().readSelection([&](std::optional<std::string>) { answered = true; });
    ASSERT_TRUE(test::runUntil([&] { return answered; }));
    test::runUntil([] { return false; }, 100ms);
    EXPECT_NE(shown, before);
    EXPECT_FALSE(shown->isVisible());
}

}  // namespace
}  // namespace mivora

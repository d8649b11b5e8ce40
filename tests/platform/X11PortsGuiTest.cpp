/*
 * Drives the X11 keyboard, hot-key, selection and screen ports against real GTK windows on the
 * test display. Keys are synthesized with KeySynth and their effect is read back from a focused
 * Gtk::Entry or from InputMonitor callbacks, with runUntil turning the main loop until the
 * expected state appears. Every test holds the shared lock, since focus and selection belong to
 * the whole display.
 */
#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <gtkmm/entry.h>
#include <gtkmm/window.h>

#include "platform/Clipboard.h"
#include "platform/InputMonitor.h"
#include "platform/KeySynth.h"
#include "platform/ScreenGeometry.h"
#include "support/ClipboardLock.h"
#include "support/GtkmmTest.h"
#include "support/X11Input.h"

namespace mivora {
namespace {

using namespace std::chrono_literals;

class X11Ports : public test::GtkmmTest {
  protected:
    // Held for the whole test, so no other display test can move the focus or the selection.
    test::ClipboardLock lock;  // the keyboard focus is the display's too
};

TEST_F(X11Ports, TypedKeysReachTheFocusedEntryAndNoKeyStaysHeld) {
    Gtk::Window window;
    Gtk::Entry entry;
    window.add(entry);
    ASSERT_TRUE(test::showFocused(window));
    entry.grab_focus();

    auto& keys = KeySynth::shared();
    EXPECT_TRUE(keys.press(XK_h, 0));
    EXPECT_TRUE(keys.press(XK_i, KeySynth::kShift));
    // Both keys must come out in list order, giving "ab" after "hI".
    EXPECT_TRUE(keys.pressTogether({XK_a, XK_b}, 0, 1));
    EXPECT_TRUE(test::runUntil([&] { return entry.get_text() == "hIab"; })) << entry.get_text();
    // Had a key or Shift stayed down, the next plain key would repeat or come out capital.
    EXPECT_TRUE(keys.press(XK_c, 0));
    EXPECT_TRUE(test::runUntil([&] { return entry.get_text() == "hIabc"; })) << entry.get_text();
    // Command is Control here: select all, then the next key replaces the whole text.
    EXPECT_TRUE(keys.press(XK_a, KeySynth::kCommand));
    EXPECT_TRUE(keys.press(XK_z, 0));
    EXPECT_TRUE(test::runUntil([&] { return entry.get_text() == "z"; })) << entry.get_text();
}

TEST_F(X11Ports, HotKeyIsTakenWhileWatchedKeysPassThrough) {
    Gtk::Window window;
    Gtk::Entry entry;
    window.add(entry);
    ASSERT_TRUE(test::showFocused(window));
    entry.grab_focus();
    int escapes = 0;
    std::vector<bool> hot;
    auto& monitor = InputMonitor::shared();
    // Each press of the grabbed key reports its down and its up, so one press records true and
    // then false.
    auto grab = monitor.grabHotKey(XK_q, InputMonitor::kControl,
                                   [&](const InputMonitor::KeyEvent& e) { hot.push_back(e.down); });
    ASSERT_TRUE(grab);
    auto watch = monitor.watchKeys([&](const InputMonitor::KeyEvent& e) {
        if (e.keysym == XK_Escape) ++escapes;
    });
    ASSERT_TRUE(watch);
    bool entryGotControlQ = false;
    // False connects before the default handler, so the entry's own processing cannot hide the
    // key.
    entry.signal_key_press_event().connect(
        [&](GdkEventKey* e) {
            if (e->keyval == GDK_KEY_q && (e->state & GDK_CONTROL_MASK)) entryGotControlQ = true;
            return false;
        },
        false);
    bool entryGotEscape = false;
    entry.signal_key_press_event().connect(
        [&](GdkEventKey* e) {
            if (e->keyval == GDK_KEY_Escape) entryGotEscape = true;
            return false;
        },
        false);

    KeySynth::shared().press(XK_q, KeySynth::kControl);
    KeySynth::shared().press(XK_Escape, 0);
    // Two escapes, because the watcher sees the press and the release, while the entry still gets
    // Escape too.
    EXPECT_TRUE(test::runUntil([&] { return hot.size() == 2 && escapes == 2 && entryGotEscape; }));
    EXPECT_EQ(hot, (std::vector<bool>{true, false}));
    // A grabbed key is taken from the focused window.
    EXPECT_FALSE(entryGotControlQ);

    // Released hot keys reach the application again.
    grab.reset();
    KeySynth::shared().press(XK_q, KeySynth::kControl);
    EXPECT_TRUE(test::runUntil([&] { return entryGotControlQ; }));
    // The released key no longer reaches the hot-key callback.
    EXPECT_EQ(hot.size(), 2u);
}

TEST_F(X11Ports, SelectionIsReadFromThePrimarySelection) {
    Gtk::Window window;
    Gtk::Entry entry;
    window.add(entry);
    ASSERT_TRUE(test::showFocused(window));
    entry.set_text("pick these words");
    // Characters 5 to 10 of the text are "these", which becomes the primary selection.
    entry.select_region(5, 10);

    // The outer optional tells whether the callback ran; the inner one is its answer.
    std::optional<std::optional<std::string>> answer;
    Clipboard::shared().readSelection([&](std::optional<std::string> t) { answer = t; });
    ASSERT_TRUE(test::runUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(*answer, std::optional<std::string>("these"));
}

TEST_F(X11Ports, MonitorsAndPointerOfTheDisplay) {
    auto& g = ScreenGeometry::shared();
    const auto monitors = g.monitors();
    ASSERT_FALSE(monitors.empty());
    // Even where the pointer lies in no monitor, screenUnderPointer falls back to the primary, so
    // it must find one.
    ASSERT_TRUE(g.screenUnderPointer());
    EXPECT_GT(g.screenUnderPointer()->frame.width, 0);
}

}  // namespace
}  // namespace mivora

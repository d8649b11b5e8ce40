/*
 * Drives a real GTK window end to end: two raw key reports go through ConnectionDataManager and
 * PressEventManager to DictationHost, whose end of speech hands fixed text to HXActionManager to
 * paste into the focused Gtk::Entry, followed by Return. ClipboardLock keeps parallel display
 * tests off the clipboard and focus for the test's whole length.
 */
#include <gtest/gtest.h>
#include <gtkmm/entry.h>
#include <gtkmm/window.h>

#include "device/ConnectionDataManager.h"
#include "fakes/FakePermissionProbe.h"
#include "fakes/RecordingPressEventHost.h"
#include "profiles/keys/HXActionManager.h"
#include "profiles/keys/PressEventManager.h"
#include "support/ClipboardLock.h"
#include "support/GtkmmTest.h"
#include "support/X11Input.h"

namespace mivora {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Stands in for the voice input: at the key's release its final text goes to the action layer,
// with Return for the function that asks for it.
class DictationHost : public test::RecordingPressEventHost {
  public:
    int32_t function = 0;
    // Remembers the started function so that the end can decide whether Return follows the text.
    void startSpeechRecognition(int32_t f, int32_t e) override {
        RecordingPressEventHost::startSpeechRecognition(f, e);
        function = f;
    }
    void endSpeechRecognition(int32_t e) override {
        RecordingPressEventHost::endSpeechRecognition(e);
        // Return is asked for only when the session's function is 23.
        HXActionManager::copyAndPasteResult("hello from the mouse", function == 23, 1);
    }
};

class KeyToPaste : public test::GtkmmTest {
  protected:
    test::ClipboardLock lock;
    test::FakePermissionProbe permissions;
};

TEST_F(KeyToPaste, AKeyReportEndsAsTextInTheFocusedEntryFollowedByReturn) {
    Gtk::Window window;
    Gtk::Entry entry;
    window.add(entry);
    ASSERT_TRUE(test::showFocused(window));
    entry.grab_focus();
    std::optional<Clock::time_point> pasted, returned;
    entry.signal_changed().connect([&] {
        if (entry.get_text() == "hello from the mouse") pasted = Clock::now();
    });
    entry.signal_activate().connect([&] { returned = Clock::now(); });

    DictationHost host;
    // The voice key's short setting is 23, so code 31 starts function 23 and the pasted text gets
    // a Return.
    host.functions[PressEventHost::KeySetting::voiceKeyShort] = 23;
    PressEventManager dispatcher(host);
    ConnectionDataManager parser(nullptr, nullptr, &dispatcher);
    // A press report (0x31) and then its release (0x32); the release ends the session and triggers
    // the paste.
    parser.beginProcessingTheConnectionData({0x0a, 0, 0, 0, 0, 0x31}, true);
    parser.beginProcessingTheConnectionData({0x0a, 0, 0, 0, 0, 0x32}, true);
    // Index 1 because the overlay call comes first.
    EXPECT_EQ(host.calls[1], "start:23/31");

    // Runs the main loop until the entry sees Return; on failure the entry's text is printed.
    ASSERT_TRUE(test::runUntil([&] { return returned.has_value(); })) << entry.get_text();
    ASSERT_TRUE(pasted.has_value());
    EXPECT_EQ(entry.get_text(), "hello from the mouse");
    // Return must come at least 400 ms after the text appears in the entry.
    EXPECT_GE(*returned - *pasted, 400ms);
}

}  // namespace
}  // namespace mivora

/*
 * GTK tests of the dictation overlay on a real display. The first builds an HXSpeechViewShow whose
 * surface factory hands the test a pointer to the GtkSpeechOverlaySurface it creates. A
 * SpeechParsingManager panel runs beside it, and both share one ManualDispatch whose queued work
 * runs only when the test calls runPending or advance. The test checks where the window lands, its
 * size, images and tip text, that the typing window keeps focus, and that dismissing hides it
 * after virtual time passes. The second test floods setVolumeImage and checks that image changes
 * are coalesced yet end on the last level.
 */
#include <gtest/gtest.h>
#include <gtkmm/entry.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <thread>

#include "core/language/LanguageManger.h"
#include "fakes/FakeClipboard.h"
#include "fakes/FakeSpeechSynthesizer.h"
#include "fakes/ManualDispatch.h"
#include "support/GtkmmTest.h"
#include "support/Screenshot.h"
#include "support/TempHome.h"
#include "support/X11Input.h"
#include "voice/HXSpeechViewShow.h"
#include "voice/SpeechParsingManager.h"
#include "voice/ui/FloatingPlacement.h"
#include "voice/ui/GtkSpeechOverlaySurface.h"
#include "voice/ui/GtkSpeechParsingView.h"

namespace mivora {
namespace {

using namespace std::chrono_literals;

// Adds nothing to GtkmmTest; each test gets that fixture's GTK setup and teardown.
class VoiceOverlay : public test::GtkmmTest {};

// The overlay under the plain result box, as a dictation shows them, with the user's typing
// window keeping the keyboard.
TEST_F(VoiceOverlay, ShownUnderThePlainBoxWithoutTakingTheFocus) {
    test::TempHome home;
    Gtk::Window typing;
    Gtk::Entry entry;
    typing.add(entry);
    // The focus checks at the end only mean something if the typing window really had focus first,
    // so the test stops here otherwise.
    ASSERT_TRUE(test::showFocused(typing));
    entry.grab_focus();

    test::ManualDispatch dispatch;
    // Set by the factory lambda when the overlay asks for its surface, so it stays null until
    // showSpeechView builds one; the ASSERT further down guards every later dereference.
    GtkSpeechOverlaySurface* surface = nullptr;
    // Captured by value into the last collaborator, which answers whether the caller is on this
    // thread; a call from the worker thread below therefore gets false.
    const auto main = std::this_thread::get_id();
    HXSpeechViewShow overlay({dispatch, LanguageManger::sharedLanguageManger(),
                              ScreenGeometry::shared(),
                              [&] {
                                  auto s = std::make_unique<GtkSpeechOverlaySurface>();
                                  surface = s.get();
                                  return s;
                              },
                              [] { return std::string("FF8D1A"); },
                              [main] { return std::this_thread::get_id() == main; }});
    test::FakeClipboard clipboard;
    test::FakeSpeechSynthesizer speech;
    // The last two collaborators do nothing, so the panel's translation and other callbacks never
    // leave the test.
    SpeechParsingManager panel({dispatch, LanguageManger::sharedLanguageManger(),
                                ScreenGeometry::shared(), clipboard, speech,
                                [] { return std::make_unique<GtkSpeechParsingView>(); },
                                [](auto&&...) {}, [](const std::string&, int64_t) {}});

    overlay.showSpeechView(2);
    // The level is reported from another thread and joined before runPending, so anything it hands
    // to the dispatcher runs here on the GTK thread.
    std::thread([&] { overlay.changeVolumeLevel(64); }).join();
    dispatch.runPending();
    panel.showWindow(1, false);
    panel.setRpdText("Wie spät ist es?");
    ASSERT_TRUE(surface);
    // The expected spot comes from the same placement helper with the overlay kind; it is
    // optional, hence the ASSERT.
    const auto frame = FloatingPlacement::frameUnderPointer(FloatingPlacement::Kind::overlay,
                                                            ScreenGeometry::shared());
    ASSERT_TRUE(frame);
    int x = 0, y = 0;
    // Polls the main loop until the window manager has moved the window, and prints the last
    // position seen if it never arrives.
    EXPECT_TRUE(test::runUntil([&] {
        surface->window().get_position(x, y);
        return x == frame->x && y == frame->y;
    })) << x
        << "," << y;
    // A predicate that never holds makes runUntil just pump the main loop for 150 ms, letting
    // pending size and image work land before it is measured.
    test::runUntil([] { return false; }, 150ms);
    EXPECT_EQ(surface->window().get_width(), 278);
    EXPECT_EQ(surface->window().get_height(), 54);
    EXPECT_TRUE(surface->hasTipImage());
    EXPECT_TRUE(surface->hasVolumeImage());
    // The tip text is whatever codeName gives for the key in the current language, so the
    // expectation follows the active language.
    EXPECT_EQ(surface->tipTextView().get_text(),
              LanguageManger::sharedLanguageManger().codeName("语音翻译"));
    // Together these show a notification-type window that neither accepts focus nor takes it on
    // map, which is why the typing window and its entry still hold the keyboard.
    EXPECT_FALSE(surface->window().get_accept_focus());
    EXPECT_FALSE(surface->window().get_focus_on_map());
    EXPECT_EQ(surface->window().get_type_hint(), Gdk::WINDOW_TYPE_HINT_NOTIFICATION);
    EXPECT_FALSE(surface->window().has_toplevel_focus());
    EXPECT_TRUE(typing.has_toplevel_focus());
    EXPECT_TRUE(entry.has_focus());
    // Writes a picture for visual inspection; the check also fails if the file cannot be saved.
    EXPECT_TRUE(test::saveScreenshot(test::testOutputFolder("VoiceOverlay") / "overlay.png"));

    // The hide waits on the manual clock: advancing 0.6 s of virtual time runs whatever the
    // overlay scheduled, then 100 ms of real main loop lets GTK apply it.
    overlay.dismissWithFinishString("处理中...");
    dispatch.advance(0.6);
    test::runUntil([] { return false; }, 100ms);
    EXPECT_FALSE(surface->window().get_visible());
    EXPECT_TRUE(typing.has_toplevel_focus());
}

// The meter is asked with every audio report, 133 times a second: the overlay changes its image
// at most once per quiet period, yet always ends on the latest level.
TEST_F(VoiceOverlay, TheMeterFollowsTheLatestLevelWithoutRedrawingForEachReport) {
    // A bare surface without the overlay controller; orderFront shows it so image changes take
    // effect.
    GtkSpeechOverlaySurface surface;
    surface.orderFront();
    int changes = 0;
    // Counts each time the shown pixbuf is actually replaced, not each request.
    auto counted = surface.volumeView().property_pixbuf().signal_changed().connect([&] { ++changes; });
    // 201 requests in a row alternating two levels, then one more; only the first may show at
    // once.
    for (int i = 0; i < 200; ++i) surface.setVolumeImage(i % 2 ? "vol_3" : "vol_9");
    surface.setVolumeImage("vol_5");
    EXPECT_EQ(changes, 1) << "only the first level shows at once";
    test::runUntil([] { return false; }, 150ms);
    // After the quiet period at most one further change lands, the last requested level.
    EXPECT_LE(changes, 2);

    // A fresh surface's first request shows at once, which gives a pixbuf of the expected level to
    // compare with.
    GtkSpeechOverlaySurface reference;
    reference.setVolumeImage("vol_5");
    const auto shown = surface.volumeView().get_pixbuf();
    const auto expected = reference.volumeView().get_pixbuf();
    ASSERT_TRUE(shown && expected);
    ASSERT_EQ(shown->get_byte_length(), expected->get_byte_length());
    // Byte-for-byte comparison over the whole buffer; the length check above keeps both ranges the
    // same size.
    EXPECT_TRUE(std::equal(shown->get_pixels(), shown->get_pixels() + shown->get_byte_length(),
                           expected->get_pixels()))
        << "the overlay ends on the last level asked for";

    const int before = changes;
    // Fifty requests for the level already shown must not touch the pixbuf, now or after the quiet
    // period.
    for (int i = 0; i < 50; ++i) surface.setVolumeImage("vol_5");
    test::runUntil([] { return false; }, 100ms);
    EXPECT_EQ(changes, before) << "the same level again changes nothing";
    // Disconnected so the lambda, which refers to the local counter, is not called while the
    // surface is torn down.
    counted.disconnect();
}

}  // namespace
}  // namespace mivora

/*
 * Shows the real GTK result panel next to a focused typing window and checks its two layouts, its
 * placement under the pointer and that it never takes keyboard focus. SpeechParsingManager is
 * built with a view factory that keeps a raw pointer to the GtkSpeechParsingView it creates. Its
 * translation hook stores the completion in pending, so the test answers each request itself. Each
 * stage saves a screenshot to the test output folder.
 */
#include <gtest/gtest.h>
#include <gtkmm/entry.h>
#include <gtkmm/window.h>

#include "core/language/LanguageManger.h"
#include "fakes/FakeClipboard.h"
#include "fakes/FakeSpeechSynthesizer.h"
#include "fakes/ManualDispatch.h"
#include "support/GtkmmTest.h"
#include "support/Screenshot.h"
#include "support/TempHome.h"
#include "support/X11Input.h"
#include "voice/SpeechParsingManager.h"
#include "voice/ui/FloatingPlacement.h"
#include "voice/ui/GtkSpeechParsingView.h"

namespace mivora {
namespace {

using namespace std::chrono_literals;
using Text = SpeechParsingView::Text;

class ResultPanel : public test::GtkmmTest {
  protected:
    void settle() {
        // The predicate never holds, so this always runs the main loop for the full 150 ms, giving
        // the window manager time to apply changes.
        test::runUntil([] { return false; }, 150ms);
    }
    // The panel never took the keyboard from the window the user types in.
    void expectFocusKept(GtkSpeechParsingView& view) {
        // The typing window and its entry must keep focus, while the panel refuses focus, does not
        // take it on map and is a utility window.
        EXPECT_TRUE(typing.has_toplevel_focus());
        EXPECT_TRUE(entry.has_focus());
        EXPECT_FALSE(view.window().has_toplevel_focus());
        EXPECT_FALSE(view.window().get_accept_focus());
        EXPECT_FALSE(view.window().get_focus_on_map());
        EXPECT_EQ(view.window().get_type_hint(), Gdk::WINDOW_TYPE_HINT_UTILITY);
    }
    void expectPlaced(GtkSpeechParsingView& view, FloatingPlacement::Kind kind) {
        const auto frame = FloatingPlacement::frameUnderPointer(kind, ScreenGeometry::shared());
        ASSERT_TRUE(frame);
        int x = 0, y = 0, w = 0, h = 0;
        // Polls because the window manager moves and sizes the window asynchronously; only
        // position and width are compared, and height is just printed.
        EXPECT_TRUE(test::runUntil([&] {
            view.window().get_position(x, y);
            view.window().get_size(w, h);
            return x == frame->x && y == frame->y && w == frame->width;
        })) << x
            << "," << y << " " << w << "x" << h;
    }

    test::TempHome home;
    Gtk::Window typing;
    Gtk::Entry entry;
};

TEST_F(ResultPanel, BothLayoutsWithoutTakingTheFocus) {
    typing.set_title("typing");
    typing.add(entry);
    // The typing window must hold focus first, or the focus checks afterwards would prove nothing.
    ASSERT_TRUE(test::showFocused(typing));
    entry.grab_focus();

    test::ManualDispatch dispatch;
    test::FakeClipboard clipboard;
    test::FakeSpeechSynthesizer speech;
    GtkSpeechParsingView* gtkView = nullptr;
    std::function<void(const std::string&, bool)> pending;
    SpeechParsingManager panel(
        {dispatch, LanguageManger::sharedLanguageManger(), ScreenGeometry::shared(), clipboard,
         speech,
         [&] {
             auto v = std::make_unique<GtkSpeechParsingView>();
             // The manager owns the view; the raw pointer is only for inspection and is set when
             // showWindow creates the view.
             gtkView = v.get();
             return v;
         },
         [&](const std::string&, const std::string&, const std::string&,
             std::function<void(const std::string&, bool)> done) { pending = std::move(done); },
         [](const std::string&, int64_t) {}});
    const auto out = test::testOutputFolder("ResultPanel");

    // Mode 1 gives the plain layout, where the partial and final texts join into one result
    // string.
    panel.showWindow(1, false);
    ASSERT_TRUE(gtkView);
    panel.setRplText("Voice input shows ");
    panel.setRpdText("the text as it grows");
    settle();
    EXPECT_TRUE(gtkView->window().get_visible());
    EXPECT_EQ(gtkView->layout(), SpeechParsingView::Layout::plain);
    EXPECT_EQ(panel.getOrResultStr(), "Voice input shows the text as it grows");
    expectPlaced(*gtkView, FloatingPlacement::Kind::plainPanel);
    expectFocusKept(*gtkView);
    EXPECT_TRUE(test::saveScreenshot(out / "panel-plain.png"));

    // Mode 3 switches the same view to the translation layout, with the source list on its
    // automatic entry.
    panel.showWindow(3, false);
    panel.setRpdText("Guten Morgen, wie geht es dir?");
    panel.beginTranslators();
    ASSERT_TRUE(pending);
    pending("Good morning, how are you?", false);
    settle();
    EXPECT_EQ(gtkView->layout(), SpeechParsingView::Layout::translation);
    EXPECT_EQ(gtkView->textView(Text::transTextView).get_buffer()->get_text(),
              "Good morning, how are you?");
    EXPECT_EQ(gtkView->fromPupBtn().get_active_text(),
              LanguageManger::sharedLanguageManger().codeName("自动"));
    expectPlaced(*gtkView, FloatingPlacement::Kind::translation);
    expectFocusKept(*gtkView);
    EXPECT_TRUE(test::saveScreenshot(out / "panel-translation.png"));

    // Choosing another target asks again; a failure is shown as one.
    gtkView->toPupBtn().set_active(0);
    // pending now holds the completion of the second request, and answering with true reports a
    // failure.
    ASSERT_TRUE(pending);
    pending("no route to the relay", true);
    settle();
    EXPECT_TRUE(gtkView->errorLabel().get_visible());
    EXPECT_NE(gtkView->errorLabel().get_text().find("no route to the relay"), std::string::npos);
    EXPECT_TRUE(test::saveScreenshot(out / "panel-translation-failed.png"));

    // Broken UTF-8 from outside is shown with its bad bytes replaced, not dropped.
    panel.setRpdText(std::string(" ok \xff\xfe end"));
    // Only the text around the bad bytes is checked, so whatever replaces them in the view is not
    // pinned down.
    const std::string shown = gtkView->textView(Text::recoTextView).get_buffer()->get_text();
    EXPECT_NE(shown.find(" ok "), std::string::npos);
    EXPECT_NE(shown.find(" end"), std::string::npos);

    // Hiding the panel must not move the focus either.
    panel.hiden();
    settle();
    EXPECT_FALSE(gtkView->window().get_visible());
    expectFocusKept(*gtkView);
}

}  // namespace
}  // namespace mivora

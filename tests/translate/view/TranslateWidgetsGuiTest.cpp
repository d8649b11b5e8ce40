/*
 * Tests single translate widgets inside a real Gtk::Window: QueryView key handling and copy,
 * plain-text paste from a rich clipboard, PopUpButton titles and menu, ResultView states and
 * heights, and WordResultView placement. The fixture gives a window plus two helpers: one pumps
 * the loop for a fixed time, the other gives a widget's rectangle in window coordinates. The paste
 * test starts this same binary again, filtered to that test, with an environment variable that
 * turns the child into the clipboard owner. The two processes coordinate through a "ready" and a
 * "done" file in a folder keyed by the parent's pid.
 */
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtkmm/menuitem.h>
#include <gtkmm/scrollbar.h>
#include <gtkmm/window.h>
#include <X11/keysym.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/KeySynth.h"
#include "support/ClipboardLock.h"
#include "support/GtkmmTest.h"
#include "support/X11Input.h"
#include "translate/view/PopUpButton.h"
#include "translate/view/QueryView.h"
#include "translate/view/ResultView.h"

namespace mivora {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr const char* kOwnerEnv = "MIVORA_RICH_CLIPBOARD_OWNER";
// This must match the paste test's full name, or the filtered child would run no test and never
// offer the clipboard.
constexpr const char* kOwnerTest = "TranslateWidgets.PastingRichTextInsertsOnlyItsPlainText";

class TranslateWidgets : public test::GtkmmTest {
  protected:
    // The predicate is never true, so this just pumps the GTK loop for 100 ms to let layout and
    // signals settle.
    void settle() { test::runUntil([] { return false; }, 100ms); }
    // The widget's top-left corner and size in the window.
    Gdk::Rectangle placed(Gtk::Widget& widget) {
        int x = 0, y = 0;
        // This translates the widget's own (0, 0) into window coordinates, giving its top-left
        // corner.
        widget.translate_coordinates(window, 0, 0, x, y);
        return {x, y, widget.get_allocated_width(), widget.get_allocated_height()};
    }
    Gtk::Window window;
};

TEST_F(TranslateWidgets, ReturnRunsTheBlockAndShiftReturnBreaksTheLine) {
    test::ClipboardLock focus;
    QueryView query;
    int entered = 0;
    query.enterActionBlock = [&](QueryView&) { ++entered; };
    window.set_default_size(300, 160);
    window.add(query);
    // The window must be shown and focused, because synthetic keys go to the focused window.
    ASSERT_TRUE(test::showFocused(window));
    query.textView().grab_focus();
    auto& keys = KeySynth::shared();
    struct Step {
        const char* what;
        KeySynth::Key key;
        uint32_t modifiers;
        int entered;
        const char* text;
    };
    // Each step builds on the previous text and count. Shift+Return inserts "\n" without running
    // the block, while keypad Enter and Return each run it: the count goes 1, 1, 1, 2, 3 and the
    // text stays "a\n".
    const Step steps[] = {
        {"Return on an empty text", XK_Return, 0, 1, ""},
        {"a letter", XK_a, 0, 1, "a"},
        {"Shift+Return", XK_Return, KeySynth::kShift, 1, "a\n"},
        {"keypad Enter", XK_KP_Enter, 0, 2, "a\n"},
        {"Return", XK_Return, 0, 3, "a\n"},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        ASSERT_TRUE(keys.press(s.key, s.modifiers));
        // The wait stops at the expected state; the separate checks below report the actual values
        // if it timed out.
        EXPECT_TRUE(test::runUntil(
            [&] { return entered == s.entered && query.textView().text() == s.text; }));
        EXPECT_EQ(entered, s.entered);
        EXPECT_EQ(query.textView().text(), s.text);
    }
    // The copy button without a block does nothing; with one it reports the view.
    query.textCopyButton().clicked();
    QueryView* copied = nullptr;
    query.copyActionBlock = [&](QueryView& v) { copied = &v; };
    query.textCopyButton().clicked();
    EXPECT_EQ(copied, &query);
}

// The other process: offers HTML and plain text on the clipboard until the test says done.
void offerRichText(const fs::path& folder) {
    // The info value picks the payload: 1 serves the HTML, and 2 serves "plain text" for both
    // plain targets.
    static const GtkTargetEntry targets[] = {
        {const_cast<gchar*>("text/html"), 0, 1},
        {const_cast<gchar*>("UTF8_STRING"), 0, 2},
        {const_cast<gchar*>("text/plain;charset=utf-8"), 0, 2},
    };
    auto serve = [](GtkClipboard*, GtkSelectionData* data, guint info, gpointer) {
        const char* text = info == 1 ? "<b>rich</b> <i>text</i>" : "plain text";
        if (info == 1) {
            // HTML goes out as raw 8-bit data under the requested target, while the plain targets
            // use set_text.
            gtk_selection_data_set(data, gtk_selection_data_get_target(data), 8,
                                   reinterpret_cast<const guchar*>(text),
                                   static_cast<gint>(strlen(text)));
        } else {
            gtk_selection_data_set_text(data, text, -1);
        }
    };
    // This process owns the clipboard only while its loop runs, so the runUntil below keeps
    // answering requests until the parent writes "done".
    ASSERT_TRUE(gtk_clipboard_set_with_data(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), targets,
                                            G_N_ELEMENTS(targets), serve, nullptr, nullptr));
    std::ofstream(folder / "ready").flush();
    test::runUntil([&] { return fs::exists(folder / "done"); });
}

TEST_F(TranslateWidgets, PastingRichTextInsertsOnlyItsPlainText) {
    // In the spawned child the variable is set, so it serves the clipboard and returns.
    if (const char* folder = std::getenv(kOwnerEnv)) return offerRichText(folder);
    test::ClipboardLock lock;
    // The folder is keyed by pid and cleared first, so an earlier run's files cannot signal
    // "ready" or "done" early.
    const fs::path folder = fs::temp_directory_path() / ("mivora-rich-" + std::to_string(getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    gchar** env = g_environ_setenv(g_get_environ(), kOwnerEnv, folder.c_str(), TRUE);
    // /proc/self/exe starts this same test binary again.
    const std::string exe = fs::read_symlink("/proc/self/exe").string();
    const std::string filter = std::string("--gtest_filter=") + kOwnerTest;
    const char* argv[] = {exe.c_str(), filter.c_str(), nullptr};
    GPid pid = 0;
    ASSERT_TRUE(g_spawn_async(nullptr, const_cast<gchar**>(argv), env, G_SPAWN_DEFAULT, nullptr,
                              nullptr, &pid, nullptr));
    // The spawn has already copied the environment, so it can be freed here.
    g_strfreev(env);
    ASSERT_TRUE(test::runUntil([&] { return fs::exists(folder / "ready"); }));

    TextView view;
    view.setText("x");
    // The cursor is at the end, so pasted text is appended to "x".
    view.get_buffer()->place_cursor(view.get_buffer()->end());
    window.add(view);
    window.show_all();
    // Emitting the paste signal directly avoids key synthesis. The result "xplain text" shows that
    // only the plain payload was inserted.
    g_signal_emit_by_name(view.gobj(), "paste-clipboard");
    EXPECT_TRUE(test::runUntil([&] { return view.text() != "x"; }));
    EXPECT_EQ(view.text(), "xplain text");
    std::ofstream(folder / "done").flush();

    // A read-only view pastes nothing.
    view.set_editable(false);
    g_signal_emit_by_name(view.gobj(), "paste-clipboard");
    settle();
    EXPECT_EQ(view.text(), "xplain text");
    fs::remove_all(folder);
}

TEST_F(TranslateWidgets, PopUpButtonTitlesAndChoices) {
    PopUpButton popUp;
    popUp.set_size_request(100, 25);
    std::vector<std::pair<int64_t, std::string>> chosen;
    std::string shownWhenChosen;
    // The block also records the title shown when it runs, to check that the label changed first.
    popUp.menuItemSeletedBlock = [&](int64_t index, const std::string& title) {
        chosen.push_back({index, title});
        shownWhenChosen = popUp.title();
    };
    window.add(popUp);
    window.show_all();
    settle();

    popUp.clicked();
    EXPECT_EQ(popUp.customMenu(), nullptr) << "no titles: no menu";
    popUp.updateMenuWithTitleArray({"English", "Français", "日本語"});
    EXPECT_EQ(popUp.title(), "") << "storing titles shows none";
    // With three titles, -1 and 3 are out of range and leave the title empty.
    for (int64_t index : {-1, 3}) {
        popUp.updateWithIndex(index);
        EXPECT_EQ(popUp.title(), "");
    }
    popUp.updateWithIndex(1);
    EXPECT_EQ(popUp.title(), "Français");

    popUp.clicked();
    ASSERT_NE(popUp.customMenu(), nullptr);
    auto items = popUp.customMenu()->get_children();
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(static_cast<Gtk::MenuItem*>(items[2])->get_label(), "日本語");
    // Activating the third item reports (2, "日本語") and closes the menu, which clears customMenu.
    static_cast<Gtk::MenuItem*>(items[2])->activate();
    EXPECT_EQ(shownWhenChosen, "日本語") << "the label changes before the block runs";
    EXPECT_EQ(chosen, (std::vector<std::pair<int64_t, std::string>>{{2, "日本語"}}));
    EXPECT_EQ(popUp.customMenu(), nullptr);
    settle();

    // New titles rebuild an open menu at once.
    popUp.clicked();
    // Updating the titles while the menu is open rebuilds it at once, so it shows two items.
    popUp.updateMenuWithTitleArray({"a", "b"});
    EXPECT_EQ(popUp.customMenu()->get_children().size(), 2u);
    popUp.customMenu()->popdown();

    // A long title is cut at its end on one line; the arrow follows the visible text.
    popUp.updateMenuWithTitleArray({std::string(60, 'W')});
    popUp.updateWithIndex(0);
    settle();
    EXPECT_TRUE(popUp.textField().get_layout()->is_ellipsized());
    EXPECT_EQ(popUp.textField().get_layout()->get_line_count(), 1);
    const auto label = placed(popUp.textField());
    const auto arrow = placed(popUp.imageView());
    EXPECT_EQ(arrow.get_x(), label.get_x() + label.get_width() + 3);
    EXPECT_LE(arrow.get_x() + arrow.get_width(), 100 - 5);
    EXPECT_GE(label.get_x(), 5);
}

TEST_F(TranslateWidgets, ResultContainerStatesResultsAndHeights) {
    ResultView result;
    // The width callback returns 304 although the window is 280 wide, so heights are computed for
    // 304.
    result.normalResultView().windowWidth = [] { return 304.0; };
    window.set_default_size(280, 200);
    window.add(result);
    window.show_all();

    // A state without an action shows only the text, and the button's bottom placement is not
    // installed.
    result.refreshWithStateString("Loding...");
    settle();
    EXPECT_TRUE(result.stateTextField().get_visible());
    EXPECT_FALSE(result.actionButton().get_visible());
    EXPECT_FALSE(result.actionButtonBottomInstalled());

    int pressed = 0;
    result.refreshWithStateString("失败了", "重试", [&] { ++pressed; });
    settle();
    ASSERT_TRUE(result.actionButton().get_visible());
    EXPECT_TRUE(result.actionButtonBottomInstalled());
    const auto state = placed(result.stateTextField());
    const auto action = placed(result.actionButton());
    // The action sits 5 px below the state text and 2 px left of it, with a label colour of
    // #007AFF.
    EXPECT_EQ(action.get_y(), state.get_y() + state.get_height() + 5);
    EXPECT_EQ(action.get_x(), state.get_x() - 2);
    auto* label = dynamic_cast<Gtk::Label*>(result.actionButton().get_child());
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->get_style_context()->get_color(Gtk::STATE_FLAG_NORMAL).to_string(),
              Gdk::RGBA("#007AFF").to_string());
    result.actionButton().clicked();
    EXPECT_EQ(pressed, 1);

    // An empty title counts as no action: the button hides, hasAction is false, and a click leaves
    // pressed at 1.
    result.refreshWithStateString("again", "", [&] { ++pressed; });
    EXPECT_FALSE(result.actionButton().get_visible()) << "an empty title is no action";
    EXPECT_FALSE(result.hasAction());
    result.actionButton().clicked();
    EXPECT_EQ(pressed, 1);

    // A word result wins over plain lines; without one the plain view shows them.
    TranslateResult word;
    word.wordResult = TranslateWordResult{};
    word.wordResult->parts = {{"n.", {"苹果"}}};
    word.normalResults = {"apple"};
    // A word result takes the place of plain lines: the normal view is detached and the state text
    // hidden.
    result.refreshWithResult(word);
    EXPECT_EQ(result.attachedResultView(), &result.wordResultView());
    EXPECT_EQ(result.normalResultView().get_parent(), nullptr);
    EXPECT_FALSE(result.stateTextField().get_visible());

    struct Case {
        const char* what;
        std::vector<std::string> lines;
        double area;
    };
    // Empty and one-line results both get an 84 px area, and 80 long lines are capped at 500 px
    // with a visible scrollbar. The computed and the allocated height must agree.
    const Case cases[] = {
        {"no lines", {}, 84},
        {"one line", {"hello"}, 84},
        {"very long", std::vector<std::string>(80, "a line of text that is long enough"), 500},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        TranslateResult plain;
        plain.normalResults = k.lines;
        result.refreshWithResult(plain);
        EXPECT_EQ(result.attachedResultView(), &result.normalResultView());
        EXPECT_EQ(result.normalResultView().scrollViewHeight(), k.area);
        settle();
        EXPECT_EQ(result.normalResultView().scrollView().get_allocated_height(), k.area);
    }
    EXPECT_TRUE(result.normalResultView().scrollView().get_vscrollbar()->get_visible());
    EXPECT_EQ(result.wordResultView().get_parent(), nullptr);
}

TEST_F(TranslateWidgets, WordResultViewRealisesItsPlan) {
    WordResultView view;
    std::vector<std::string> words, sounds;
    window.set_default_size(300, 300);
    window.add(view);
    window.show_all();
    TranslateResult r;
    r.wordResult = TranslateWordResult{};
    r.wordResult->phonetics = {{"英", "ˈæpl", "http://a.test/apple.mp3"}};
    r.wordResult->exchanges = {{"复数", {"apples"}}};
    r.normalResults = {"苹果"};
    view.refreshWithResult(r);
    settle();
    // Pressing without blocks does nothing; with them they get the word and the address.
    const auto& plan = view.plan();
    // This input plans six items. Index 4 is the exchange word "apples" and index 2 is the
    // pronunciation button.
    ASSERT_EQ(plan.items.size(), 6u);
    // Before the blocks are set, the click is ignored, so only one word is recorded.
    static_cast<Gtk::Button&>(view.widgetAt(4)).clicked();
    view.selectWordBlock = [&](WordResultView&, const std::string& w) { words.push_back(w); };
    view.playAudioBlock = [&](WordResultView&, const std::string& u) { sounds.push_back(u); };
    static_cast<Gtk::Button&>(view.widgetAt(4)).clicked();
    static_cast<Gtk::Button&>(view.widgetAt(2)).clicked();
    EXPECT_EQ(words, std::vector<std::string>{"apples"});
    EXPECT_EQ(sounds, std::vector<std::string>{"http://a.test/apple.mp3"});
    // Each widget sits at its plan frame, with the frame's coordinates cut to int.
    for (size_t i = 0; i < plan.items.size(); ++i) {
        SCOPED_TRACE(i);
        const auto at = placed(view.widgetAt(i));
        EXPECT_EQ(at.get_x(), static_cast<int>(plan.items[i].frame.x));
        EXPECT_EQ(at.get_y(), static_cast<int>(plan.items[i].frame.y));
    }
    // The view is allocated at least the plan's height.
    EXPECT_GE(view.get_allocated_height(), plan.height);
}

}  // namespace
}  // namespace mivora

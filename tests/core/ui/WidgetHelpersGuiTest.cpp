/*
 * Runs the GTK helper functions against real widgets and the display clipboard. They cover
 * attributed text building and updating, check-button state, finding a text view inside a scrolled
 * window, widget builders, and setting the general pasteboard. The clipboard tests span processes:
 * the binary runs itself again with a mode in an environment variable and a filter that selects
 * only the child test. The parent can then check that another program reads its text, and that
 * emptying the clipboard from one program takes ownership away from another. Each clipboard test
 * holds a ClipboardLock while it runs.
 */
#include <gtest/gtest.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/clipboard.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/textview.h>
#include <gtkmm/viewport.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>

#include "core/ui/AttributedStringPZ.h"
#include "core/ui/ButtonPZ.h"
#include "core/ui/ImageButton.h"
#include "core/ui/PZMake.h"
#include "core/ui/PasteboardPZ.h"
#include "core/ui/ScrollViewExpand.h"
#include "support/ClipboardLock.h"
#include "support/GtkmmTest.h"
#include "support/X11Input.h"

namespace mivora {
namespace {

using AttributedText = test::GtkmmTest;
using Controls = test::GtkmmTest;
using Pasteboard = test::GtkmmTest;
using PasteboardChild = test::GtkmmTest;

// The font and colour shared by the builder tests and the update tests.
const Pango::FontDescription kFont("Sans Bold 14");
constexpr Color kRed{1, 0, 0, 1};

TEST_F(AttributedText, BuilderNeedsTextFontAndColour) {
    // Empty text, a missing font or a missing colour each give no string.
    EXPECT_FALSE(pz::pz_attributedStringWithString("", kFont, kRed));
    EXPECT_FALSE(pz::pz_attributedStringWithString("a", std::nullopt, kRed));
    EXPECT_FALSE(pz::pz_mutableAttributedStringWithString("a", kFont, std::nullopt));

    auto text = pz::pz_attributedStringWithString("héllo", kFont, kRed);
    ASSERT_TRUE(text);
    // The first and the last index both carry the font and colour, so the attributes cover the
    // whole text.
    for (size_t i : {size_t{0}, text->length() - 1}) {
        ASSERT_TRUE(text->fontAt(i));
        EXPECT_TRUE(*text->fontAt(i) == kFont);
        EXPECT_EQ(text->foregroundColorAt(i), kRed);
    }
    // A label shows the same attributes.
    Gtk::Label label(text->string());
    // attributes() gives a Pango list that a label accepts as it is.
    Pango::AttrList attributes = text->attributes();
    label.set_attributes(attributes);
    EXPECT_NE(label.get_attributes().gobj(), nullptr);
}

TEST_F(AttributedText, UpdatesChangeOnlyWhatIsGivenWhereAsked) {
    AttributedString text("Hello hello HELLO world");
    // A range that runs past the end stops at the end. Index 22 in "world" turns red, index 17
    // before the range does not, and no font is set because none was given.
    pz::pz_updateWithFont(text, std::nullopt, kRed, TextRange{18, 100});
    EXPECT_EQ(text.foregroundColorAt(22), kRed);
    EXPECT_FALSE(text.foregroundColorAt(17));
    EXPECT_FALSE(text.fontAt(20));

    const Color blue{0, 0, 1, 1};
    // Matching ignores case: all three words, at 0, 6 and 12, get the font and colour. The spaces
    // between them do not, and index 20 in "world" keeps its earlier red.
    pz::pz_updateWithFont(text, kFont, blue, std::string_view("hel+o"));
    for (size_t i : {0, 4, 6, 12, 16}) {
        EXPECT_EQ(text.foregroundColorAt(i), blue) << i;
        EXPECT_TRUE(text.fontAt(i)) << i;
    }
    for (size_t i : {5, 11, 17}) EXPECT_FALSE(text.fontAt(i)) << i;
    EXPECT_EQ(text.foregroundColorAt(20), kRed);

    // The whole text; a copy keeps its own attributes.
    AttributedString copy = text;
    // With no range or pattern the whole text is updated. The copy was taken before this and keeps
    // red, so a copy does not share attributes with its source.
    pz::pz_updateWithFont(text, std::nullopt, blue);
    EXPECT_EQ(text.foregroundColorAt(20), blue);
    EXPECT_EQ(copy.foregroundColorAt(20), kRed);
}

TEST_F(AttributedText, PatternThatDoesNotCompileIsLoggedAndChangesNothing) {
    AttributedString text("a(b");
    testing::internal::CaptureStdout();
    // The unbalanced parenthesis does not compile. The error goes to standard output with this
    // exact prefix, and the text is left unchanged.
    pz::pz_updateWithFont(text, kFont, kRed, std::string_view("a(b"));
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("pz_updateWithFont:color:pattern: 正则匹配错误\nerror:"), std::string::npos)
        << log;
    EXPECT_FALSE(text.fontAt(0));
    EXPECT_FALSE(text.foregroundColorAt(0));
}

TEST_F(Controls, ButtonStateReadsMixedAsOff) {
    Gtk::CheckButton button;
    // A new check button reads as off.
    EXPECT_FALSE(pz::pz_isOn(button));
    pz::setPz_isOn(button, true);
    EXPECT_TRUE(pz::pz_isOn(button));
    // The inconsistent (mixed) state reads as off.
    button.set_inconsistent(true);
    EXPECT_FALSE(pz::pz_isOn(button));
    // pz_isOn reads on afterwards, so setting the button on also clears the mixed state.
    pz::setPz_isOn(button, true);
    EXPECT_TRUE(pz::pz_isOn(button));
    pz::setPz_isOn(button, false);
    EXPECT_FALSE(button.get_active());
}

TEST_F(Controls, ScrollViewGivesItsTextViewOrAFreeOne) {
    Gtk::ScrolledWindow direct;
    Gtk::TextView text;
    direct.add(text);
    // A text view that is the direct child is returned.
    EXPECT_EQ(expand::getTextView(direct), &text);

    Gtk::ScrolledWindow viewported;
    Gtk::Viewport viewport(viewported.get_hadjustment(), viewported.get_vadjustment());
    Gtk::TextView inner;
    viewport.add(inner);
    viewported.add(viewport);
    // A text view one level down, inside a Viewport, is found as well.
    EXPECT_EQ(expand::getTextView(viewported), &inner);

    Gtk::ScrolledWindow other;
    Gtk::Label label("no text view");
    other.add(label);
    // With no text view inside, a new empty view with no parent is returned and the caller deletes
    // it. Each call makes another one.
    std::unique_ptr<Gtk::TextView> made(expand::getTextView(other));
    ASSERT_TRUE(made);
    EXPECT_EQ(made->get_parent(), nullptr);
    EXPECT_EQ(made->get_buffer()->get_text(), "");
    EXPECT_NE(expand::getTextView(other), made.get());
    // Frees the view made by the call on the line above.
    delete expand::getTextView(other);
}

TEST_F(Controls, BuildersMakeAndConfigureWidgets) {
    // pz_make builds the widget, runs the configure callback on it and returns it.
    auto button = pz::pz_make<ImageButton>([](ImageButton& b) { b.set_label("go"); });
    EXPECT_EQ(button->get_label(), "go");
    Gtk::Label label;
    // pz_put configures an existing widget and returns the same reference.
    EXPECT_EQ(&pz::pz_put(label, [](Gtk::Label& l) { l.set_text("put"); }), &label);
    EXPECT_EQ(label.get_text(), "put");
}

TEST_F(Pasteboard, SetsTextAndEmptiesForEmptyText) {
    test::ClipboardLock lock;
    auto clipboard = Gtk::Clipboard::get(GDK_SELECTION_CLIPBOARD);
    EXPECT_TRUE(pz::pz_generalPasteboardSetString("mouse text ünicode"));
    EXPECT_EQ(clipboard->wait_for_text(), "mouse text ünicode");
    EXPECT_TRUE(pz::pz_generalPasteboardSetString("second"));
    EXPECT_EQ(clipboard->wait_for_text(), "second");

    // Empty text returns false and also clears the clipboard, so no text and no selection owner
    // remain.
    EXPECT_FALSE(pz::pz_generalPasteboardSetString(""));
    EXPECT_FALSE(clipboard->wait_is_text_available());
    EXPECT_EQ(gdk_selection_owner_get(GDK_SELECTION_CLIPBOARD), nullptr);
}

// Another program on the display: this test binary again, running only the test below.
struct Child {
    // The child's process id, used to wait for it and then close it.
    GPid pid = 0;
    // The read end of the pipe to the child's standard output.
    int out = -1;
};

Child spawnChild(const char* mode) {
    // /proc/self/exe names this very binary, so the child runs the same tests.
    const std::string self = std::filesystem::read_symlink("/proc/self/exe");
    // The mode reaches the child through MIVORA_CLIPBOARD_CHILD, and the filter makes it run only
    // the PasteboardChild test.
    gchar** envp = g_environ_setenv(g_get_environ(), "MIVORA_CLIPBOARD_CHILD", mode, TRUE);
    const char* argv[] = {self.c_str(), "--gtest_filter=PasteboardChild.*", nullptr};
    Child child;
    // Because the child is not reaped, finish can collect its exit status with waitpid. Only
    // standard output is piped.
    g_spawn_async_with_pipes(nullptr, const_cast<gchar**>(argv), envp, G_SPAWN_DO_NOT_REAP_CHILD,
                             nullptr, nullptr, &child.pid, nullptr, &child.out, nullptr, nullptr);
    g_strfreev(envp);
    return child;
}

// Serves this process's clipboard while the child runs; answers its exit status and output.
std::pair<int, std::string> finish(const Child& child) {
    int status = -1;
    // The main loop keeps running while this waits, so this process can answer the child's
    // clipboard requests. A blocking waitpid would leave them unanswered.
    test::runUntil([&] { return waitpid(child.pid, &status, WNOHANG) == child.pid; });
    std::string output;
    char buffer[4096];
    ssize_t n = 0;
    while ((n = read(child.out, buffer, sizeof buffer)) > 0) output.append(buffer, n);
    close(child.out);
    g_spawn_close_pid(child.pid);
    return {status, output};
}

TEST_F(Pasteboard, OtherProgramsPasteTheTextAndLoseTheirsToAnEmptyText) {
    test::ClipboardLock lock;
    ASSERT_TRUE(pz::pz_generalPasteboardSetString("from the mouse"));
    Child reader = spawnChild("read");
    ASSERT_GT(reader.pid, 0);
    auto [readStatus, pasted] = finish(reader);
    EXPECT_EQ(readStatus, 0);
    // The reader prints the text between << and >> so that it stands apart from gtest's own
    // output.
    EXPECT_NE(pasted.find("<<from the mouse>>"), std::string::npos) << pasted;

    Child owner = spawnChild("own");
    ASSERT_GT(owner.pid, 0);
    std::string seen;
    // The owner prints ready once it holds the clipboard. The parent polls with the work limit as
    // its timeout, so a silent child cannot hang it.
    pollfd ready{owner.out, POLLIN, 0};
    const int limit = std::chrono::milliseconds(test::kWorkLimit).count();
    while (seen.find("ready\n") == std::string::npos && poll(&ready, 1, limit) == 1) {
        char buffer[512];
        const ssize_t n = read(owner.out, buffer, sizeof buffer);
        if (n <= 0) break;
        seen.append(buffer, n);
    }
    ASSERT_NE(seen.find("ready\n"), std::string::npos) << seen;
    // Emptied from a third program that never held the clipboard itself.
    Child clearer = spawnChild("clear");
    ASSERT_GT(clearer.pid, 0);
    auto [clearStatus, clearOutput] = finish(clearer);
    EXPECT_EQ(clearStatus, 0) << clearOutput;
    // After the clearer has run, no program offers text.
    EXPECT_FALSE(Gtk::Clipboard::get(GDK_SELECTION_CLIPBOARD)->wait_is_text_available());
    // The other program was told that its text is gone.
    EXPECT_EQ(finish(owner).first, 0);
}

// The other side of the test above; does nothing unless started by it.
TEST_F(PasteboardChild, ReadsOrOwnsTheClipboard) {
    const char* mode = g_getenv("MIVORA_CLIPBOARD_CHILD");
    // Skips when the variable is unset, as in a normal full test run.
    if (!mode) GTEST_SKIP() << "started by the pasteboard test only";
    auto clipboard = Gtk::Clipboard::get(GDK_SELECTION_CLIPBOARD);
    if (std::string(mode) == "read") {
        std::printf("<<%s>>\n", clipboard->wait_for_text().c_str());
        return;
    }
    if (std::string(mode) == "clear") {
        // The clear child first sees the owner child's text, which shows that the owner holds the
        // clipboard at this point.
        ASSERT_EQ(clipboard->wait_for_text(), "other");
        EXPECT_FALSE(pz::pz_generalPasteboardSetString(""));
        EXPECT_FALSE(clipboard->wait_is_text_available());
        return;
    }
    bool lost = false;
    // Offers a single UTF8_STRING target; the get callback serves the text whenever it is asked.
    GtkTargetEntry target{const_cast<gchar*>("UTF8_STRING"), 0, 0};
    ASSERT_TRUE(gtk_clipboard_set_with_data(
        clipboard->gobj(), &target, 1,
        [](GtkClipboard*, GtkSelectionData* data, guint, gpointer) {
            gtk_selection_data_set_text(data, "other", -1);
        },
        [](GtkClipboard*, gpointer flag) { *static_cast<bool*>(flag) = true; }, &lost));
    // The sync pushes the ownership claim to the display before ready is announced.
    gdk_display_sync(gdk_display_get_default());
    std::printf("ready\n");
    std::fflush(stdout);
    // Keeps serving the clipboard until another program takes it, then ends with that result.
    EXPECT_TRUE(test::runUntil([&] { return lost; }));
}

}  // namespace
}  // namespace mivora

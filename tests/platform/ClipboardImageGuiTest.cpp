/*
 * Tests the clipboard port across two processes by running this executable twice. The parent puts
 * a patterned image on the clipboard and spawns itself, filtered to this one test, with an
 * environment variable naming a folder. The child sees the variable, reads the clipboard and
 * writes what it got into that folder, and the parent compares the files. The parent keeps its
 * main loop turning while it waits, so it can answer the child's requests. The same round then
 * checks that text replaces the image and that an empty image is refused.
 */
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/Clipboard.h"
#include "support/ClipboardLock.h"
#include "support/GtkmmTest.h"
#include "support/Screenshot.h"
#include "support/X11Input.h"

namespace mivora {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

using ClipboardImage = test::GtkmmTest;

// Set only for the spawned child: its value is the folder to write into, and its presence turns
// the test into the reader.
constexpr const char* kReaderEnv = "MIVORA_CLIPBOARD_READER";
// Must match the test below exactly, or the child would run nothing and write no files.
constexpr const char* kTestName = "ClipboardImage.ASecondProcessPastesTheImageAndTextStillWorks";

// A 31x17 picture whose every pixel differs from its neighbours.
Glib::RefPtr<Gdk::Pixbuf> pattern() {
    auto image = Gdk::Pixbuf::create(Gdk::COLORSPACE_RGB, false, 8, 31, 17);
    for (int y = 0; y < image->get_height(); ++y)
        for (int x = 0; x < image->get_width(); ++x) {
            // RGB without alpha, so three bytes a pixel, with rows rowstride apart.
            guint8* p = image->get_pixels() + y * image->get_rowstride() + x * 3;
            // x*8 tops out at 240 for x=30 and y*15 at 240 for y=16, so neither wraps; only the
            // product needs the modulo.
            p[0] = static_cast<guint8>(x * 8);
            p[1] = static_cast<guint8>(y * 15);
            p[2] = static_cast<guint8>((x * y) % 256);
        }
    return image;
}

bool samePixels(const Glib::RefPtr<Gdk::Pixbuf>& a, const Glib::RefPtr<Gdk::Pixbuf>& b) {
    // Only the three colour channels are compared, each stepped by its own pixbuf's channel count,
    // so a PNG read back with alpha can still match.
    if (a->get_width() != b->get_width() || a->get_height() != b->get_height()) return false;
    for (int y = 0; y < a->get_height(); ++y)
        for (int x = 0; x < a->get_width(); ++x)
            for (int c = 0; c < 3; ++c)
                if (a->get_pixels()[y * a->get_rowstride() + x * a->get_n_channels() + c] !=
                    b->get_pixels()[y * b->get_rowstride() + x * b->get_n_channels() + c])
                    return false;
    return true;
}

// The other process: writes what the clipboard holds into the folder named by the variable
// (image.png when it holds an image, text.txt when it holds text).
void readAsAnotherProcess(const fs::path& folder) {
    bool imageRead = false;
    // The flag is set even when no image arrives, so the wait ends either way; only a real image
    // leaves image.png.
    Clipboard::shared().readImage([&](Glib::RefPtr<Gdk::Pixbuf> image) {
        if (image) image->save((folder / "image.png").string(), "png");
        imageRead = true;
    });
    ASSERT_TRUE(test::runUntil([&] { return imageRead; }));
    // Waits in a nested loop for the owning process to answer; no text on offer means no text.txt.
    gchar* text = gtk_clipboard_wait_for_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
    if (text) std::ofstream(folder / "text.txt") << text;
    g_free(text);
}

// Runs the reader in a process of its own while this one keeps serving the clipboard from its
// main loop; true when it ended well.
bool runReader(const fs::path& folder) {
    fs::remove_all(folder);
    fs::create_directories(folder);
    gchar** env = g_environ_setenv(g_get_environ(), kReaderEnv, folder.c_str(), TRUE);
    const std::string exe = fs::read_symlink("/proc/self/exe").string();
    const std::string filter = std::string("--gtest_filter=") + kTestName;
    const char* argv[] = {exe.c_str(), filter.c_str(), nullptr};
    GPid pid = 0;
    const bool started = g_spawn_async(nullptr, const_cast<gchar**>(argv), env,
                                       G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr, &pid, nullptr);
    g_strfreev(env);
    if (!started) return false;
    std::optional<gint> status;
    // The watch reaps the child, since it was spawned without reaping, and it fires from the main
    // loop that runUntil keeps turning.
    g_child_watch_add(
        pid, [](GPid, gint s, gpointer data) { *static_cast<std::optional<gint>*>(data) = s; },
        &status);
    test::runUntil([&] { return status.has_value(); });
    g_spawn_close_pid(pid);
    // True only for a normal exit with status zero, so a failed assertion in the child fails here.
    return status && g_spawn_check_wait_status(*status, nullptr);
}

TEST_F(ClipboardImage, ASecondProcessPastesTheImageAndTextStillWorks) {
    // In the child the whole test is the reader and ends there.
    if (const char* folder = std::getenv(kReaderEnv)) return readAsAnotherProcess(folder);

    test::ClipboardLock lock;
    const fs::path folder = test::testOutputFolder("ClipboardImage") / "read";
    const auto image = pattern();
    ASSERT_TRUE(Clipboard::shared().setImage(image));
    ASSERT_TRUE(runReader(folder));
    ASSERT_TRUE(fs::exists(folder / "image.png"));
    EXPECT_TRUE(samePixels(Gdk::Pixbuf::create_from_file((folder / "image.png").string()), image));
    EXPECT_FALSE(fs::exists(folder / "text.txt"));

    // This process reads it back through the port too.
    Glib::RefPtr<Gdk::Pixbuf> back;
    bool answered = false;
    Clipboard::shared().readImage([&](Glib::RefPtr<Gdk::Pixbuf> i) {
        back = i;
        answered = true;
    });
    ASSERT_TRUE(test::runUntil([&] { return answered; }));
    ASSERT_TRUE(back);
    EXPECT_TRUE(samePixels(back, image));

    // Text replaces the image, as before.
    ASSERT_TRUE(Clipboard::shared().setText("text after the image"));
    ASSERT_TRUE(runReader(folder));
    EXPECT_FALSE(fs::exists(folder / "image.png"));
    std::ifstream text(folder / "text.txt");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(text), {}), "text after the image");

    // No image is never offered, and it empties the clipboard.
    EXPECT_FALSE(Clipboard::shared().setImage({}));
    answered = false;
    Clipboard::shared().readImage([&](Glib::RefPtr<Gdk::Pixbuf> i) {
        back = i;
        answered = true;
    });
    ASSERT_TRUE(test::runUntil([&] { return answered; }));
    EXPECT_FALSE(back);
}

}  // namespace
}  // namespace mivora

#include "support/Screenshot.h"

#include <gdk/gdk.h>

#include <algorithm>
#include <cstdio>
#include <system_error>

#include "support/LoopbackServer.h"

namespace mivora::test {

std::filesystem::path testOutputFolder(const std::string& name) {
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    const auto base = ec ? std::filesystem::current_path() : exe.parent_path();
    auto folder = base / "test-output" / name;
    std::filesystem::create_directories(folder, ec);
    std::printf("test output: %s\n", folder.c_str());
    return folder;
}

bool saveScreenshot(const std::filesystem::path& file) {
    GdkWindow* root = gdk_get_default_root_window();
    if (!root) return false;
    GdkPixbuf* shot = gdk_pixbuf_get_from_window(root, 0, 0, gdk_window_get_width(root),
                                                 gdk_window_get_height(root));
    if (!shot) return false;
    const bool saved = gdk_pixbuf_save(shot, file.c_str(), "png", nullptr, nullptr);
    g_object_unref(shot);
    return saved;
}

bool waitForInk(GtkWidget* widget, double seconds) {
    return runMainLoopUntil(
        [widget] {
            // Read from the toplevel at the widget's place in it: an allocation counts from the
            // nearest window of a parent, which may lie elsewhere (the band's, with its ink).
            GtkWidget* top = gtk_widget_get_toplevel(widget);
            GdkWindow* window = gtk_widget_get_window(top);
            const int width = gtk_widget_get_allocated_width(widget);
            const int height = gtk_widget_get_allocated_height(widget);
            int x = 0, y = 0;
            if (!window || width < 2 || height < 2 ||
                !gtk_widget_translate_coordinates(widget, top, 0, 0, &x, &y))
                return false;
            // The whole width: a page centres its column, which on a wide window starts far
            // from the left edge.
            GdkPixbuf* shot =
                gdk_pixbuf_get_from_window(window, x, y, width, std::min(height, 200));
            if (!shot) return false;
            const int n = gdk_pixbuf_get_n_channels(shot), stride = gdk_pixbuf_get_rowstride(shot);
            const guchar* px = gdk_pixbuf_read_pixels(shot);
            // Dark on a pale ground: a window the engine has not drawn into yet reads back
            // black, which alone would pass for ink.
            bool dark = false, pale = false;
            for (int y = 0; y < gdk_pixbuf_get_height(shot) && !(dark && pale); ++y)
                for (int x = 0; x < gdk_pixbuf_get_width(shot) && !(dark && pale); ++x) {
                    const guchar* p = px + y * stride + x * n;
                    dark = dark || (p[0] < 100 && p[1] < 100 && p[2] < 100);
                    pale = pale || (p[0] > 200 && p[1] > 200 && p[2] > 200);
                }
            g_object_unref(shot);
            return dark && pale;
        },
        seconds);
}

}  // namespace mivora::test

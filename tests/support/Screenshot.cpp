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
            GdkWindow* window = gtk_widget_get_window(widget);
            GtkAllocation a;
            gtk_widget_get_allocation(widget, &a);
            if (!window || a.width < 2 || a.height < 2) return false;
            // The whole width: a page centres its column, which on a wide window starts far
            // from the left edge.
            GdkPixbuf* shot =
                gdk_pixbuf_get_from_window(window, a.x, a.y, a.width, std::min(a.height, 200));
            if (!shot) return false;
            const int n = gdk_pixbuf_get_n_channels(shot), stride = gdk_pixbuf_get_rowstride(shot);
            const guchar* px = gdk_pixbuf_read_pixels(shot);
            bool ink = false;
            for (int y = 0; y < gdk_pixbuf_get_height(shot) && !ink; ++y)
                for (int x = 0; x < gdk_pixbuf_get_width(shot) && !ink; ++x) {
                    const guchar* p = px + y * stride + x * n;
                    ink = p[0] < 100 && p[1] < 100 && p[2] < 100;
                }
            g_object_unref(shot);
            return ink;
        },
        seconds);
}

}  // namespace mivora::test

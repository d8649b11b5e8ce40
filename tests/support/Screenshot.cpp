#include "support/Screenshot.h"

#include <gdk/gdk.h>

#include <cstdio>
#include <system_error>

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

}  // namespace mivora::test

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtkmm/main.h>

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/linux/CpuDrawing.h"

// Display tests share one GTK initialisation; without a display they fail at once, loudly.
int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    // Listing needs no display, so test discovery works wherever ctest runs.
    if (testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
    // The web engine's data and cache of this run stay in a folder of its own.
    std::string pattern = (std::filesystem::temp_directory_path() / "mivora-gui-XXXXXX").string();
    const std::filesystem::path data = ::mkdtemp(pattern.data());
    setenv("XDG_DATA_HOME", (data / "share").c_str(), 1);
    setenv("XDG_CACHE_HOME", (data / "cache").c_str(), 1);
    mivora::preferCpuDrawing();  // as the application runs
    if (!gtk_init_check(&argc, &argv)) {
        std::fprintf(stderr, "gui_tests need an X11 display (run under xvfb-run)\n");
        return 1;
    }
    Gtk::Main::init_gtkmm_internals();  // gtkmm's wrappers, normally set up by an application
    const int result = RUN_ALL_TESTS();
    std::error_code ec;
    std::filesystem::remove_all(data, ec);
    return result;
}

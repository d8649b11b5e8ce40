#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtkmm/main.h>

#include <cstdio>

// Display tests share one GTK initialisation; without a display they fail at once, loudly.
int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    // Listing needs no display, so test discovery works wherever ctest runs.
    if (testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
    if (!gtk_init_check(&argc, &argv)) {
        std::fprintf(stderr, "gui_tests need an X11 display (run under xvfb-run)\n");
        return 1;
    }
    Gtk::Main::init_gtkmm_internals();  // gtkmm's wrappers, normally set up by an application
    return RUN_ALL_TESTS();
}

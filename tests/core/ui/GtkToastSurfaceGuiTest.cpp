#include <gtest/gtest.h>
#include <gtkmm.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <utility>

#include "core/storage/Paths.h"
#include "core/ui/GtkToastSurface.h"
#include "support/GtkmmTest.h"
#include "support/Screenshot.h"
#include "support/Wait.h"

namespace mivora::test {
namespace {

using GtkToastSurfaceGuiTest = GtkmmTest;

void settle() {
    while (Gtk::Main::events_pending()) Gtk::Main::iteration(false);
}

// The user's typing must stay where it is: the panel is an override-redirect popup that refuses
// focus, and showing it leaves the focused window focused.
TEST_F(GtkToastSurfaceGuiTest, ShowsCentredWithoutTakingFocus) {
    Gtk::Window typing;
    Gtk::Entry entry;
    typing.add(entry);
    typing.show_all();
    settle();
    typing.get_window()->focus(GDK_CURRENT_TIME);
    settle();

    GtkToastSurface toast;
    toast.setText("Successfully sent email");
    toast.show();
    settle();

    Gtk::Window& w = toast.window();
    EXPECT_TRUE(w.get_visible());
    EXPECT_EQ(w.get_window_type(), Gtk::WINDOW_POPUP);
    EXPECT_FALSE(w.get_accept_focus());
    EXPECT_FALSE(w.has_toplevel_focus());
    EXPECT_TRUE(typing.has_toplevel_focus()) << "the typing window keeps the focus";
    EXPECT_EQ(toast.label().get_text(), "Successfully sent email");
    int x = 0, y = 0;
    w.get_window()->get_origin(x, y);
    EXPECT_EQ(w.get_width(), 200);
    EXPECT_EQ(w.get_height(), 100);
    auto screen = w.get_screen();
    EXPECT_NEAR(x + 100, screen->get_width() / 2, 2);
    EXPECT_NEAR(y + 50, screen->get_height() / 2, 2);

    // A message with a folder's path is shown whole, set smaller where it has to be, and the
    // panel keeps its size.
    for (const char* text :
         {"Could not open the data folder\n/home/alexandra.example/.local/share/mivora",
          "Die Mauseinstellungen des Systems ließen sich nicht öffnen",
          "无法打开数据文件夹\n/home/alexandra.example/.local/share/mivora"}) {
        SCOPED_TRACE(text);
        toast.setText(text);
        settle();
        PangoLayout* layout = const_cast<PangoLayout*>(toast.label().get_layout()->gobj());
        EXPECT_FALSE(pango_layout_is_ellipsized(layout));
        EXPECT_EQ(w.get_width(), 200);
        EXPECT_EQ(w.get_height(), 100);
    }
    EXPECT_TRUE(saveScreenshot(testOutputFolder("Toast") / "toast-with-path.png"));
    toast.setText("Successfully sent email");
    EXPECT_EQ(toast.fontSize(), 16) << "a short text is back at full size";

    toast.setText(std::string(5000, 'x') + " " + std::string(5000, 'y'));
    settle();
    EXPECT_EQ(w.get_width(), 200) << "a long text does not grow the panel";
    EXPECT_EQ(w.get_height(), 100);

    toast.hide();
    settle();
    EXPECT_FALSE(w.get_visible());
}

// What the user sees is pixels: the text must show light on the dark panel.
TEST_F(GtkToastSurfaceGuiTest, TheTextIsVisibleOnThePanel) {
    GtkToastSurface toast;
    toast.setText("WWWW MMMM");
    toast.show();
    Gtk::Window& w = toast.window();
    // Light (text) and dark (panel) pixels inside the toast, as the screen shows them.
    const auto count = [&w] {
        int x = 0, y = 0;
        w.get_window()->get_origin(x, y);
        GdkPixbuf* shot = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), x, y, 200, 100);
        std::pair<int, int> lightDark{0, 0};
        if (!shot) return lightDark;
        const int stride = gdk_pixbuf_get_rowstride(shot);
        const int channels = gdk_pixbuf_get_n_channels(shot);
        const guchar* px = gdk_pixbuf_get_pixels(shot);
        for (int row = 10; row < 90; ++row)
            for (int col = 10; col < 190; ++col) {
                const guchar* p = px + row * stride + col * channels;
                const int level = (p[0] + p[1] + p[2]) / 3;
                lightDark.first += level > 200;
                lightDark.second += level < 60;
            }
        g_object_unref(shot);
        return lightDark;
    };
    // The server draws when it gets to it: look until the text shows.
    std::pair<int, int> seen{0, 0};
    waitUntil([&] { return seen.first > 100; },
              [&] {
                  settle();
                  gdk_display_sync(gdk_display_get_default());
                  seen = count();
                  return false;
              });
    EXPECT_TRUE(saveScreenshot(testOutputFolder("Toast") / "toast.png"));
    EXPECT_GT(seen.first, 100) << "text pixels";
    EXPECT_GT(seen.second, 180 * 80 / 2) << "the dark panel behind them";
}

// The panel cuts what does not fit into its three lines: a toast's text must fit whole in every
// interface language, or the user reads half a sentence.
TEST_F(GtkToastSurfaceGuiTest, ToastTextsFitWholeInEveryLanguage) {
    const char* keys[] = {
        "设置文件无法读取，现在所做的更改将不会保存",
    };
    GtkToastSurface toast;
    toast.show();
    int languages = 0;
    for (const auto& table :
         std::filesystem::directory_iterator(Paths::resources() / "Localizations")) {
        std::ifstream in(table.path() / "Localizable.json");
        const auto texts = nlohmann::json::parse(in);
        ++languages;
        for (size_t k = 0; k < std::size(keys); ++k) {
            const char* key = keys[k];
            SCOPED_TRACE(table.path().filename().string() + ": " + key);
            ASSERT_TRUE(texts.contains(key));
            toast.setText(texts[key].get<std::string>());
            settle();
            PangoLayout* layout = const_cast<PangoLayout*>(toast.label().get_layout()->gobj());
            EXPECT_FALSE(pango_layout_is_ellipsized(layout))
                << texts[key].get<std::string>();
            gdk_display_sync(gdk_display_get_default());
            settle();
            saveScreenshot(testOutputFolder("Toast") / (table.path().stem().string() + "-" +
                                                        std::to_string(k) + ".png"));
        }
    }
    EXPECT_EQ(languages, 9);
    toast.hide();
    settle();
}

}  // namespace
}  // namespace mivora::test

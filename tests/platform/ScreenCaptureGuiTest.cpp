#include <gtest/gtest.h>
#include <gtkmm/window.h>

#include <array>
#include <cstdlib>
#include <string>

#include "platform/ScreenCapture.h"
#include "platform/ScreenGeometry.h"
#include "support/GtkmmTest.h"
#include "support/Screenshot.h"
#include "support/X11Input.h"

namespace mivora {
namespace {

using namespace std::chrono_literals;
using Rect = ScreenGeometry::Rect;
using Rgb = std::array<int, 3>;

using ScreenCaptureGui = test::GtkmmTest;

Rgb pixel(const Glib::RefPtr<Gdk::Pixbuf>& image, int x, int y) {
    const guint8* p =
        image->get_pixels() + y * image->get_rowstride() + x * image->get_n_channels();
    return {p[0], p[1], p[2]};
}

// A borderless window at a fixed place (logical pixels), in four coloured quarters.
class Quarters : public Gtk::Window {
  public:
    static constexpr Rgb kColours[4] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};

    explicit Quarters(const Rect& place) : Gtk::Window(Gtk::WINDOW_POPUP) {
        move(static_cast<int>(place.x), static_cast<int>(place.y));
        set_default_size(static_cast<int>(place.width), static_cast<int>(place.height));
        set_app_paintable(true);
        signal_draw().connect([this](const Cairo::RefPtr<Cairo::Context>& cr) {
            const double w = get_width() / 2.0, h = get_height() / 2.0;
            for (int i = 0; i < 4; ++i) {
                cr->set_source_rgb(kColours[i][0] / 255.0, kColours[i][1] / 255.0,
                                   kColours[i][2] / 255.0);
                cr->rectangle((i % 2) * w, (i / 2) * h, w, h);
                cr->fill();
            }
            drawn = true;
            return true;
        });
    }
    bool drawn = false;
};

// The four quarters' centres of a picture of the window.
std::array<Rgb, 4> quartersOf(const Glib::RefPtr<Gdk::Pixbuf>& picture) {
    const int w = picture->get_width(), h = picture->get_height();
    return {pixel(picture, w / 4, h / 4), pixel(picture, 3 * w / 4, h / 4),
            pixel(picture, w / 4, 3 * h / 4), pixel(picture, 3 * w / 4, 3 * h / 4)};
}

// Shows the window and captures its place through the port until the picture shows it (the X
// server draws a little after GTK has painted).
void captureKnownColours(int scale) {
    const Rect place{100, 80, 64, 40};
    Quarters window(place);
    window.show_all();
    ASSERT_TRUE(test::runUntil([&] { return window.drawn; }));

    const auto monitor = ScreenGeometry::monitorAt(ScreenGeometry::shared().monitors(), {110, 90});
    ASSERT_TRUE(monitor);
    EXPECT_EQ(monitor->scale, scale);
    EXPECT_EQ(monitor->workArea, monitor->frame);  // Xvfb runs no panel that would take a part
    auto& capture = ScreenCapture::shared();
    Glib::RefPtr<Gdk::Pixbuf> picture;
    const std::array<Rgb, 4> expected{Quarters::kColours[0], Quarters::kColours[1],
                                      Quarters::kColours[2], Quarters::kColours[3]};
    test::runUntil([&] {
        gdk_display_sync(gdk_display_get_default());
        picture = capture.capture(*monitor, place);
        return picture && quartersOf(picture) == expected;
    });
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->get_width(), 64 * scale);
    EXPECT_EQ(picture->get_height(), 40 * scale);
    EXPECT_FALSE(picture->get_has_alpha());
    EXPECT_EQ(quartersOf(picture), expected);
    // The quarters' borders sit where the logical layout puts them, at device resolution.
    EXPECT_EQ(pixel(picture, 32 * scale - 1, 0), Quarters::kColours[0]);
    EXPECT_EQ(pixel(picture, 32 * scale, 0), Quarters::kColours[1]);

    // The whole monitor, and an area that hangs over its edge, cut to it.
    const auto whole = capture.capture(*monitor);
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->get_width(), static_cast<int>(monitor->frame.width) * scale);
    EXPECT_EQ(whole->get_height(), static_cast<int>(monitor->frame.height) * scale);
    const Rect over{monitor->frame.x + monitor->frame.width - 10, monitor->frame.y, 50, 20};
    const auto cut = capture.capture(*monitor, over);
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->get_width(), 10 * scale);
    EXPECT_EQ(cut->get_height(), 20 * scale);
    EXPECT_FALSE(capture.capture(*monitor, Rect{-500, -500, 100, 100}));

    const auto folder = test::testOutputFolder("ScreenCapture");
    picture->save((folder / ("quarters-scale" + std::to_string(scale) + ".png")).string(), "png");
}

TEST_F(ScreenCaptureGui, AWindowOfKnownColoursIsPicturedAtTheMonitorsScale) {
    const char* scale = std::getenv("GDK_SCALE");
    captureKnownColours(scale ? std::atoi(scale) : 1);
}

// GDK reads its scale when the display opens: the same test runs again in a process of its own.
TEST_F(ScreenCaptureGui, AtScaleTwoThePictureHasTwiceTheLogicalSize) {
    if (std::getenv("GDK_SCALE")) GTEST_SKIP() << "runs the scaled test itself";
    gchar** env = g_environ_setenv(g_get_environ(), "GDK_SCALE", "2", TRUE);
    const std::string exe = std::filesystem::read_symlink("/proc/self/exe").string();
    const char* argv[] = {
        exe.c_str(),
        "--gtest_filter=ScreenCaptureGui.AWindowOfKnownColoursIsPicturedAtTheMonitorsScale",
        nullptr};
    gchar* out = nullptr;
    gint status = 0;
    GError* error = nullptr;
    const bool ran = g_spawn_sync(nullptr, const_cast<gchar**>(argv), env, G_SPAWN_DEFAULT, nullptr,
                                  nullptr, &out, nullptr, &status, &error);
    g_strfreev(env);
    ASSERT_TRUE(ran) << (error ? error->message : "");
    const std::string output = out ? out : "";
    g_free(out);
    EXPECT_TRUE(g_spawn_check_wait_status(status, nullptr)) << output;
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
}

}  // namespace
}  // namespace mivora

#include <gtest/gtest.h>
#include <gtkmm.h>

#include "core/ui/GtkToastSurface.h"
#include "support/GtkmmTest.h"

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

    toast.setText(std::string(5000, 'x') + " " + std::string(5000, 'y'));
    settle();
    EXPECT_EQ(w.get_width(), 200) << "a long text does not grow the panel";
    EXPECT_EQ(w.get_height(), 100);

    toast.hide();
    settle();
    EXPECT_FALSE(w.get_visible());
}

}  // namespace
}  // namespace mivora::test

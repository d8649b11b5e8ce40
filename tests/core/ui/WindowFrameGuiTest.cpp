/*
 * Checks the frame helpers for windows and for widgets inside a Gtk::Fixed against real GTK.
 * Window frames have their origin at the bottom left with y growing upward, and they become GTK
 * top-left positions through the monitor's bottom edge. A chain of window setters must each see
 * the values stored by the one before, even while GTK has not yet applied them. Widget frames
 * inside a Fixed keep the container's top-left origin with y growing downward.
 */
#include <gtest/gtest.h>
#include <gtkmm/fixed.h>
#include <gtkmm/label.h>
#include <gtkmm/window.h>

#include <functional>

#include "core/ui/ViewFrame.h"
#include "core/ui/WindowPZ.h"
#include "support/GtkmmTest.h"
#include "support/X11Input.h"

namespace mivora {
namespace {

using WindowFrame = test::GtkmmTest;
using ViewFrame = test::GtkmmTest;

// Falls back to monitor 0 when the display names no primary monitor.
int screenBottom(Gtk::Window& window) {
    GdkRectangle r{};
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window.gobj()));
    GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
    if (!monitor) monitor = gdk_display_get_monitor(display, 0);
    gdk_monitor_get_geometry(monitor, &r);
    return r.y + r.height;
}

TEST_F(WindowFrame, CentringOnAnotherWindowMovesTheShownWindow) {
    Gtk::Window home;
    pz::setFrame(home, FrameRect(300, 200, 800, 600));
    Gtk::Window update;
    pz::setFrame(update, FrameRect(100, 100, 400, 300));
    update.show();
    home.show();
    ASSERT_TRUE(test::runUntil([&] { return update.get_mapped() && home.get_mapped(); }));

    // Setters in a row: each must see the one before even while GTK has not applied it yet.
    pz::setSize(update, {500, 400});
    // The centre of home is (300 + 400, 200 + 300) = (700, 500), so a 500 by 400 window centred
    // there has its origin at (450, 300).
    pz::setCenterX(update, pz::centerX(home));
    pz::setCenterY(update, pz::centerY(home));
    EXPECT_TRUE(pz::frameOf(update).sameRect({450, 300, 500, 400}));

    // The window really gets there: GTK's top-left origin, y measured down from the screen top.
    const int expectedTop = screenBottom(update) - (300 + 400);
    int x = 0;
    int y = 0;
    EXPECT_TRUE(test::runUntil([&] {
        gtk_window_get_position(update.gobj(), &x, &y);
        return x == 450 && y == expectedTop && update.get_width() == 500 &&
               update.get_height() == 400;
    })) << x
        << "," << y << " " << update.get_width() << "x" << update.get_height();
    EXPECT_TRUE(pz::frameOf(update).sameRect({450, 300, 500, 400}));
    EXPECT_EQ(pz::top(update), 700);
    EXPECT_EQ(pz::bottom(update), 300);
}

TEST_F(WindowFrame, CentringOfAHiddenWindow) {
    Gtk::Window window;
    pz::setFrame(window, FrameRect(100, 100, 400, 300));
    pz::setCenterX(window, 600);
    pz::setCenterY(window, 500);
    // A centre of (600, 500) with a size of 400 by 300 gives an origin of (400, 350).
    EXPECT_TRUE(pz::frameOf(window).sameRect({400, 350, 400, 300}));
    EXPECT_EQ(pz::centerPoint(window), (FramePoint{600, 500}));
    // The top-left y is the origin y plus the height: 350 + 300 = 650.
    EXPECT_EQ(pz::topLeft(window), (FramePoint{400, 650}));
}

TEST_F(ViewFrame, WidgetInAFixedIsAFlippedMovableFrame) {
    Gtk::Window window;
    Gtk::Fixed fixed;
    Gtk::Label label("x");
    window.add(fixed);
    fixed.put(label, 10, 20);
    frame::setSize(label, {100, 50});
    EXPECT_TRUE(frame::frameOf(label).sameRect({10, 20, 100, 50}));
    EXPECT_EQ(frame::top(label), 20);
    // The frame is flipped, so bottom is y plus height: 20 + 50 = 70.
    EXPECT_EQ(frame::bottom(label), 70);
    EXPECT_EQ(frame::leftBottom(label), (FramePoint{10, 70}));

    // Setting the bottom moves y to 100 - 50 = 50 and keeps the size.
    frame::setBottom(label, 100);
    EXPECT_TRUE(frame::frameOf(label).sameRect({10, 50, 100, 50}));
    frame::setWidth(label, 200);
    EXPECT_TRUE(frame::frameOf(label).sameRect({10, 50, 200, 50}));

    window.show_all();
    // The allocation after mapping confirms that the frame was applied as a position and a size.
    ASSERT_TRUE(test::runUntil([&] { return label.get_allocated_width() == 200; }));
    Gtk::Allocation a = label.get_allocation();
    EXPECT_EQ(a.get_x(), 10);
    EXPECT_EQ(a.get_y(), 50);
    EXPECT_EQ(a.get_height(), 50);
}

TEST_F(ViewFrame, MovingKeepsANaturalSizeUnpinned) {
    Gtk::Fixed fixed;
    Gtk::Label label("short");
    fixed.put(label, 0, 0);
    frame::setX(label, 30);
    EXPECT_EQ(frame::x(label), 30);
    int w = 0;
    int h = 0;
    label.get_size_request(w, h);
    // Moving alone leaves the size request at -1, GTK's unset value, so the label keeps its
    // natural size.
    EXPECT_EQ(w, -1);
    EXPECT_EQ(h, -1);
}

}  // namespace
}  // namespace mivora

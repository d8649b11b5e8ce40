/*
 * Turns sizes of the visible frame (band plus pages) into GTK's window terms and reports maximise
 * changes. The constructor listens for window-state events after GTK's own handler. maximize
 * either asks the window manager or places the frame over the work area itself. restore either
 * unmaximises and leaves the start placement to the state event through restoreWhenUnmaximized_,
 * or places the frame at once. Every placement goes through place, which subtracts the band's
 * height because GTK sizes such a window by its pages alone.
 */
#include "home/window/HomeWindowFrame.h"

#include <gdkmm/display.h>
#include <gdkmm/monitor.h>

#include <algorithm>
#include <utility>

namespace mivora {

namespace {

// Falls back to the first monitor when the display names no primary one; empty when there is no
// display or no monitor at all.
Glib::RefPtr<Gdk::Monitor> primaryMonitor(const Glib::RefPtr<Gdk::Display>& display) {
    if (!display) return {};
    auto monitor = display->get_primary_monitor();
    if (!monitor && display->get_n_monitors() > 0) monitor = display->get_monitor(0);
    return monitor;
}

}  // namespace

HomeWindowFrame::HomeWindowFrame(Gtk::Window& window, Gtk::Widget& band,
                                 std::function<bool()> windowManagerMaximizes)
    : window_(window), band_(band), windowManagerMaximizes_(std::move(windowManagerMaximizes)) {
    stateChanges_ = window_.signal_window_state_event().connect(
        [this](GdkEventWindowState* event) {
            // Only changes to the maximised bit matter here; returning false lets later handlers
            // see the event too.
            if (!(event->changed_mask & GDK_WINDOW_STATE_MAXIMIZED)) return false;
            const bool maximized = event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED;
            // The manager gives back the size from before; the start size is asked for once it
            // has, or it would undo ours.
            if (!maximized && restoreWhenUnmaximized_) {
                // Cleared before placing, so a later unmaximise by the window manager alone does
                // not re-place the window.
                restoreWhenUnmaximized_ = false;
                placeAtStart();
            }
            if (maximizedChanged) maximizedChanged(maximized);
            return false;
        },
        // After GTK's own handler: it puts the margin back, which the move below must count.
        true);
}

HomeWindowFrame::~HomeWindowFrame() {
    stateChanges_.disconnect();
}

// Example: a 1920 by 1080 monitor gives 1536 by 756 (0.8 and 0.7 of it). The position stays 0,0;
// callers set it.
Gdk::Rectangle HomeWindowFrame::startFrame(const Gdk::Rectangle& monitorFrame) {
    return Gdk::Rectangle(0, 0, static_cast<int>(monitorFrame.get_width() * kStartWidth),
                          static_cast<int>(monitorFrame.get_height() * kStartHeight));
}

// Before the band is realised, or while its allocation is still 1 pixel or less, its natural
// preferred height stands in.
int HomeWindowFrame::bandHeight() const {
    if (band_.get_realized() && band_.get_allocated_height() > 1)
        return band_.get_allocated_height();
    int minimum = 0, natural = 0;
    band_.get_preferred_height(minimum, natural);
    return natural;
}

Gdk::Rectangle HomeWindowFrame::workArea() const {
    auto display = window_.get_display();
    Glib::RefPtr<Gdk::Monitor> monitor;
    // The monitor the window is on once it has a GDK window, else the primary one; 1024 by 768 at
    // the origin when there is no monitor.
    if (auto gdkWindow = window_.get_window()) monitor = display->get_monitor_at_window(gdkWindow);
    if (!monitor) monitor = primaryMonitor(display);
    Gdk::Rectangle area(0, 0, 1024, 768);
    if (monitor) monitor->get_workarea(area);
    return area;
}

// Example: a visible height of 756 with a 40-pixel band resizes the window to 716. The max keeps
// both sizes at least 1 when the band is taller than the frame.
void HomeWindowFrame::place(const Gdk::Rectangle& visible) {
    // GTK's size leaves out the band, and its position is that of the frame inside the margin.
    window_.resize(std::max(1, visible.get_width()),
                   std::max(1, visible.get_height() - bandHeight()));
    window_.move(visible.get_x(), visible.get_y());
}

void HomeWindowFrame::applyStartSize() {
    // 1024 by 768 when no primary monitor is found.
    Gdk::Rectangle size(0, 0, 1024, 768);
    if (auto monitor = primaryMonitor(Gdk::Display::get_default())) {
        Gdk::Rectangle frame;
        monitor->get_geometry(frame);
        size = startFrame(frame);
    }
    window_.set_default_size(std::max(1, size.get_width()),
                             std::max(1, size.get_height() - bandHeight()));
    // Centring is left to GTK here, while placeAtStart works out the position itself.
    window_.set_position(Gtk::WIN_POS_CENTER);
}

void HomeWindowFrame::placeAtStart() {
    // The fallback frame, 1280 by 1024, differs from the one applyStartSize uses.
    Gdk::Rectangle frame(0, 0, 1280, 1024);
    if (auto monitor = primaryMonitor(window_.get_display())) monitor->get_geometry(frame);
    Gdk::Rectangle visible = startFrame(frame);
    const Gdk::Rectangle area = workArea();
    // Example: a work area at x 0 that is 1920 wide, with a frame 1536 wide, gives x = 0 + (1920 -
    // 1536) / 2 = 192.
    visible.set_x(area.get_x() + (area.get_width() - visible.get_width()) / 2);
    visible.set_y(area.get_y() + (area.get_height() - visible.get_height()) / 2);
    place(visible);
}

void HomeWindowFrame::maximize() {
    // A maximise cancels any restore still waiting for the manager to unmaximise.
    restoreWhenUnmaximized_ = false;
    // An empty function counts as no window manager.
    if (windowManagerMaximizes_ && windowManagerMaximizes_()) {
        window_.maximize();
        return;
    }
    place(workArea());
}

void HomeWindowFrame::restore() {
    auto gdkWindow = window_.get_window();
    // Only when GDK reports the window maximised. A window that was filled by place() alone is not
    // in that state, so it is placed back at once.
    if (gdkWindow && (gdkWindow->get_state() & Gdk::WINDOW_STATE_MAXIMIZED)) {
        restoreWhenUnmaximized_ = true;
        window_.unmaximize();
        return;
    }
    placeAtStart();
}

}  // namespace mivora

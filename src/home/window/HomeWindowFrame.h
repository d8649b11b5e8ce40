#pragma once

#include <gdkmm/rectangle.h>
#include <gtkmm/widget.h>
#include <gtkmm/window.h>

#include <functional>

namespace mivora {

// The home window's frame as the user sees it: the band and the pages under it. GTK draws a
// window that has its own title bar inside a margin (a shadow, or a resize border where nothing
// composites) that is part of the X window but not of what the user sees, and it sizes such a
// window by its pages alone, band left out. Sizes given here are the visible frame's; this is the
// one place that turns them into GTK's terms. Main loop only.
class HomeWindowFrame {
  public:
    static constexpr double kStartWidth = 0.8;
    static constexpr double kStartHeight = 0.7;

    // band: the window's title bar. windowManagerMaximizes:
    // whether a window manager runs that maximises windows when asked.
    HomeWindowFrame(Gtk::Window& window, Gtk::Widget& band,
                    std::function<bool()> windowManagerMaximizes);
    ~HomeWindowFrame();
    HomeWindowFrame(const HomeWindowFrame&) = delete;
    HomeWindowFrame& operator=(const HomeWindowFrame&) = delete;

    // The size the window first shows at: 0.8 by 0.7 of the primary monitor's whole frame,
    // centred.
    void applyStartSize();
    // Fills the work area of the window's monitor: through the window manager where one runs,
    // else by placing the frame there.
    void maximize();
    // Back to the start size, centred in the work area of the window's monitor.
    void restore();
    // The window manager maximised the window or gave it back its size, asked by us or not.
    std::function<void(bool maximized)> maximizedChanged;

  private:
    // The visible frame's size at the start, from a monitor's whole frame.
    static Gdk::Rectangle startFrame(const Gdk::Rectangle& monitorFrame);
    // The band's height as GTK adds it to the pages': as laid out, else as it asks to be.
    int bandHeight() const;
    Gdk::Rectangle workArea() const;
    void place(const Gdk::Rectangle& visible);
    void placeAtStart();

    Gtk::Window& window_;
    Gtk::Widget& band_;
    std::function<bool()> windowManagerMaximizes_;
    bool restoreWhenUnmaximized_ = false;
    sigc::connection stateChanges_;
};

}  // namespace mivora

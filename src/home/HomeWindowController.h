#pragma once

#include <gtkmm/box.h>
#include <gtkmm/window.h>

namespace mivora {

// The home window: titled, closable, minimisable and resizable, 0.8 of the primary monitor's
// width by 0.7 of its height, centred, white. Its content is the home view.
class HomeWindowController {
  public:
    HomeWindowController();
    HomeWindowController(const HomeWindowController&) = delete;
    HomeWindowController& operator=(const HomeWindowController&) = delete;

    Gtk::Window& window() { return window_; }
    // Shows the window without raising it over what the user is working in.
    void showWindow();
    // Brings the window to the front with the keyboard focus, as asked for by the user.
    void makeKeyAndOrderFront();

    // The home view's slot: the home pages fill it.
    Gtk::Box& contentView() { return content_; }

  private:
    Gtk::Window window_;
    Gtk::Box content_;
};

}  // namespace mivora

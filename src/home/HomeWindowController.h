#pragma once

#include <gtkmm/window.h>

#include <memory>

#include "home/window/HomeViewController.h"

namespace mivora {

// The home window: 0.8 of the primary monitor's width by 0.7 of its height as the user sees it
// (band included, GTK's shadow not), centred, white, with the home view's band as its title bar
// (dragged to move). It maps at once; the home view makes
// its page views on the main loop's next turn after that, so no page holds the window back.
class HomeWindowController {
  public:
    explicit HomeWindowController(HomeViewServices services = HomeViewServices::desktop());
    ~HomeWindowController();
    HomeWindowController(const HomeWindowController&) = delete;
    HomeWindowController& operator=(const HomeWindowController&) = delete;

    Gtk::Window& window() { return window_; }
    HomeViewController& homeVc() { return *homeVc_; }
    // Shows the window without raising it over what the user is working in.
    void showWindow();
    // Brings the window to the front with the keyboard focus, as asked for by the user.
    void makeKeyAndOrderFront();
    // Minimises the window.
    void closes();

  private:
    Gtk::Window window_;
    std::unique_ptr<HomeViewController> homeVc_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace mivora

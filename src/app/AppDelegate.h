#pragma once

#include <memory>

#include "home/HomeWindowController.h"

namespace mivora {

// The application's delegate: the launch sequence, the menu-bar item and the answers to the
// application's events. One instance for the life of the process.
class AppDelegate {
  public:
    AppDelegate();
    ~AppDelegate();
    AppDelegate(const AppDelegate&) = delete;
    AppDelegate& operator=(const AppDelegate&) = delete;

    // The live delegate, or null before the application has made it (and in unit tests).
    static AppDelegate* current();

    // The home window's controller; null until the launch has made it.
    HomeWindowController* homeWc() const { return homeWc_.get(); }

  private:
    std::unique_ptr<HomeWindowController> homeWc_;
};

}  // namespace mivora

#pragma once

#include <gtkmm/window.h>

#include <chrono>
#include <functional>

#include "support/Wait.h"

namespace mivora::test {

// Runs the GTK main loop until done() holds or the time is up; answers done().
bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = kWorkLimit);

// Shows the window and gives it the keyboard focus. Xvfb has no window manager, so the focus is
// set by hand. False when the window did not become viewable in time.
bool showFocused(Gtk::Window& window);

}  // namespace mivora::test

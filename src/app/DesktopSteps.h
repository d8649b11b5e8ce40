#pragma once

#include <gtkmm/application.h>

#include "app/AppDelegate.h"

namespace mivora {

// The launch steps wired to the real subsystems of this desktop.
AppDelegate::Steps desktopSteps(const Glib::RefPtr<Gtk::Application>& application);

}  // namespace mivora

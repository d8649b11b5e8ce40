#pragma once

#include <gtkmm/togglebutton.h>

// A toggle or check button's on/off state; the mixed (inconsistent) state reads as off.
namespace mivora::pz {

bool pz_isOn(const Gtk::ToggleButton& button);
void setPz_isOn(Gtk::ToggleButton& button, bool on);

}  // namespace mivora::pz

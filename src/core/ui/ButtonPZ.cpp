/*
 * Reads and sets a toggle button's state; setting clears the mixed state first so the new value
 * shows.
 */
#include "core/ui/ButtonPZ.h"

namespace mivora::pz {

bool pz_isOn(const Gtk::ToggleButton& button) {
    return button.get_active() && !button.get_inconsistent();
}

void setPz_isOn(Gtk::ToggleButton& button, bool on) {
    button.set_inconsistent(false);
    button.set_active(on);
}

}  // namespace mivora::pz

#pragma once

#include <gtkmm/button.h>

namespace mivora {

// A plain button type of its own, so views can tell their image buttons apart; it is made and
// configured through pz_make / pz_put like any other type.
class ImageButton : public Gtk::Button {
  public:
    ImageButton() = default;
};

}  // namespace mivora

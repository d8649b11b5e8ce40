#include "core/ui/ScrollViewExpand.h"

#include <gtkmm/viewport.h>

namespace mivora::expand {

Gtk::TextView* getTextView(Gtk::ScrolledWindow& scrollView) {
    // The scrolled window itself clips a scrollable child; a viewport clips any other child.
    for (Gtk::Widget* child : scrollView.get_children()) {
        if (auto* text = dynamic_cast<Gtk::TextView*>(child)) return text;
        if (auto* viewport = dynamic_cast<Gtk::Viewport*>(child)) {
            for (Gtk::Widget* inner : viewport->get_children()) {
                if (auto* text = dynamic_cast<Gtk::TextView*>(inner)) return text;
            }
        }
    }
    return Gtk::manage(new Gtk::TextView());
}

}  // namespace mivora::expand

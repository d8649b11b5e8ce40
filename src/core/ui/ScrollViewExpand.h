#pragma once

#include <gtkmm/scrolledwindow.h>
#include <gtkmm/textview.h>

namespace mivora::expand {

// The text view a scrolled window shows: its own child, or the first text view directly inside
// its viewport. Without one, a new empty text view that belongs to no container; it is managed,
// so adding it to a container hands it over (delete it when it is not added).
Gtk::TextView* getTextView(Gtk::ScrolledWindow& scrollView);

}  // namespace mivora::expand

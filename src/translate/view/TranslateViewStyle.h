#pragma once

#include <gdkmm/pixbuf.h>
#include <gtkmm/button.h>
#include <gtkmm/widget.h>

#include <string>

#include "core/ui/DarkModeManager.h"

namespace mivora::translateStyle {

// The translate view's style sheet (light colours, and the dark ones under the "dark" class),
// installed once for the screen.
void install();

// Puts the "dark" class on the widget while the appearance is dark, now and on every change.
[[nodiscard]] DarkModeManager::Observation followAppearance(Gtk::Widget& widget);

// One of the view's images (resources/images/<name>.svg) at size x size; an empty picture of
// that size when it cannot be read.
Glib::RefPtr<Gdk::Pixbuf> image(const std::string& name, int size);

// A flat button that shows only its image.
void makeIconButton(Gtk::Button& button, const std::string& imageName, int size,
                    const std::string& tooltip);

}  // namespace mivora::translateStyle

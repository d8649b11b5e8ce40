#pragma once

#include <gdkmm/pixbuf.h>
#include <gtkmm/main.h>

namespace mivora::test {

// A small picture for the engines' OCR operations; needs no display.
inline Glib::RefPtr<Gdk::Pixbuf> engineTestImage() {
    Gtk::Main::init_gtkmm_internals();
    return Gdk::Pixbuf::create(Gdk::COLORSPACE_RGB, false, 8, 4, 4);
}

}  // namespace mivora::test

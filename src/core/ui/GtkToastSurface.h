#pragma once

#include <gtkmm/cssprovider.h>
#include <gtkmm/label.h>
#include <gtkmm/window.h>

#include "core/ui/ToastSurface.h"

namespace mivora {

// A 200 by 100 popup, centred on the screen: a rounded black panel at 0.8 alpha with white text.
// A text too long for the panel at 16 px (a message with a folder's path) is set smaller before
// any of it is cut. Being an override-redirect popup it is never given the keyboard focus.
class GtkToastSurface : public ToastSurface {
  public:
    GtkToastSurface();
    void setText(const std::string& text) override;
    void show() override;
    void hide() override;
    void setLevel(int level) override;

    Gtk::Window& window() { return window_; }
    const Gtk::Label& label() const { return label_; }
    // The text's size in pixels, as last chosen.
    int fontSize() const { return fontSize_; }

  private:
    bool fits(const std::string& text, int size);

    Gtk::Window window_{Gtk::WINDOW_POPUP};
    Gtk::Label label_;
    Glib::RefPtr<Gtk::CssProvider> css_ = Gtk::CssProvider::create();
    int fontSize_ = 0;
};

}  // namespace mivora

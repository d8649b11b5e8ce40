#pragma once

#include <gtkmm/label.h>
#include <gtkmm/window.h>

#include "core/ui/ToastSurface.h"

namespace mivora {

// A 200 by 100 popup, centred on the screen: a rounded black panel at 0.8 alpha with white text.
// Being an override-redirect popup it is never given the keyboard focus.
class GtkToastSurface : public ToastSurface {
  public:
    GtkToastSurface();
    void setText(const std::string& text) override;
    void show() override;
    void hide() override;
    void setLevel(int level) override;

    Gtk::Window& window() { return window_; }
    const Gtk::Label& label() const { return label_; }

  private:
    Gtk::Window window_{Gtk::WINDOW_POPUP};
    Gtk::Label label_;
};

}  // namespace mivora

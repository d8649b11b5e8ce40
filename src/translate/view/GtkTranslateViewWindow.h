#pragma once

#include <gtkmm/window.h>

#include <functional>

#include "platform/ScreenGeometry.h"
#include "translate/view/TranslateViewWindow.h"

namespace mivora {

// A GTK window as the translate view's host: its frame as last placed (GTK applies sizes and
// moves later, the controller reads them at once), the work area of its monitor, and a close
// that the window's owner decides on.
class GtkTranslateViewWindow : public TranslateViewWindow {
  public:
    GtkTranslateViewWindow(Gtk::Window& window, ScreenGeometry& geometry,
                           std::function<void()> close);

    Rect frame() const override;
    Rect visibleFrame() const override;
    void fitHeight(double width) override;
    void setFrame(const Rect& frame, bool animate) override;
    void close() override;

    // The frame to start from (the owner placed the window).
    void setKnownFrame(const Rect& frame) { frame_ = frame; }

  private:
    Gtk::Window& window_;
    ScreenGeometry& geometry_;
    std::function<void()> close_;
    Rect frame_;
};

}  // namespace mivora

#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/image.h>
#include <gtkmm/overlay.h>
#include <gtkmm/window.h>

#include <array>

#include "translate/region/RegionOverlayWindow.h"

namespace mivora {

// The region overlay on the desktop: an undecorated popup window over one monitor that paints
// the selection view and holds the toolbar's four buttons.
class GtkRegionOverlayWindow : public RegionOverlayWindow {
  public:
    static constexpr int kIconSize = 24;

    GtkRegionOverlayWindow();
    ~GtkRegionOverlayWindow() override;

    void setFrame(const ScreenGeometry::Rect& frame) override;
    void setContentView(ScreenRegionView* view) override;
    void setToolbar(ScreenshotOperaView* toolbar) override;
    void setNeedsDisplay() override;
    void makeKeyAndOrderFront() override;
    void orderOut() override;
    bool isVisible() const override;
    GdkWindow* selectionSurface() const override;

    Gtk::Window& window() { return window_; }
    // The toolbar's button of a tag, for tests; null for other tags.
    Gtk::Button* button(int64_t tag);

  private:
    void placeToolbar();

    Gtk::Window window_{Gtk::WINDOW_POPUP};
    Gtk::Overlay overlay_;
    Gtk::DrawingArea area_;
    Gtk::Box bar_{Gtk::ORIENTATION_HORIZONTAL, 0};
    std::array<Gtk::Button, 4> buttons_;
    std::array<Gtk::Image, 4> images_;
    ScreenGeometry::Rect frame_;
    ScreenRegionView* view_ = nullptr;
    ScreenshotOperaView* toolbar_ = nullptr;
};

}  // namespace mivora

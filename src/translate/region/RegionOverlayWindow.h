#pragma once

#include "platform/ScreenGeometry.h"

typedef struct _GdkWindow GdkWindow;

namespace mivora {

class ScreenRegionView;
class ScreenshotOperaView;

// The overlay panel of the region selection: one borderless window above everything, covering
// one monitor, that shows the selection view and the toolbar. The GTK window on the desktop, a
// recording fake in tests. Main loop only.
class RegionOverlayWindow {
  public:
    virtual ~RegionOverlayWindow() = default;

    // The monitor frame it covers, in GDK coordinates.
    virtual void setFrame(const ScreenGeometry::Rect& frame) = 0;
    // The selection view it draws and that fills it; null removes it. Not owned.
    virtual void setContentView(ScreenRegionView* view) = 0;
    // The toolbar it shows at the toolbar's frame; null removes it. Not owned.
    virtual void setToolbar(ScreenshotOperaView* toolbar) = 0;
    // Draws the selection view again.
    virtual void setNeedsDisplay() = 0;
    virtual void makeKeyAndOrderFront() = 0;
    virtual void orderOut() = 0;
    virtual bool isVisible() const = 0;
    // The surface a selection is dragged on (not the toolbar's); null until it exists.
    virtual GdkWindow* selectionSurface() const = 0;
};

}  // namespace mivora

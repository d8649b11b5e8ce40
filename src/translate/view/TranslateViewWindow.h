#pragma once

#include "platform/ScreenGeometry.h"

namespace mivora {

// The window that hosts the translate view, as its controller sizes, moves and closes it. Frames
// are in ScreenGeometry's (GDK) coordinates: origin top left, y downwards. Main loop only.
class TranslateViewWindow {
  public:
    using Rect = ScreenGeometry::Rect;

    virtual ~TranslateViewWindow() = default;

    virtual Rect frame() const = 0;
    // The work area of the monitor that holds the window.
    virtual Rect visibleFrame() const = 0;
    // Gives the window this width and the smallest height its content allows.
    virtual void fitHeight(double width) = 0;
    virtual void setFrame(const Rect& frame, bool animate) = 0;
    virtual void close() = 0;
};

}  // namespace mivora

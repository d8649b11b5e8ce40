#pragma once

#include "platform/ScreenCapture.h"

namespace mivora {

// Reads the root window of GDK's default display: what the X server shows, every client's
// windows included, in device pixels.
class GdkScreenCapture : public ScreenCapture {
  protected:
    Glib::RefPtr<Gdk::Pixbuf> picture(const ScreenGeometry::Monitor& monitor,
                                      const ScreenGeometry::Rect& pixels) override;
};

}  // namespace mivora

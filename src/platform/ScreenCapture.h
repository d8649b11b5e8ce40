#pragma once

#include <gdkmm/pixbuf.h>

#include <optional>

#include "platform/ScreenGeometry.h"

namespace mivora {

// Pictures of what the screen shows. Main loop only.
class ScreenCapture {
  public:
    virtual ~ScreenCapture() = default;

    // The picture of one monitor, or of area (GDK coordinates, cut to the monitor's frame), at
    // the monitor's scale: w x h logical pixels give w*scale x h*scale pixels, no alpha channel.
    // Null when nothing of the area lies on the monitor or the screen cannot be read.
    Glib::RefPtr<Gdk::Pixbuf> capture(const ScreenGeometry::Monitor& monitor,
                                      std::optional<ScreenGeometry::Rect> area = std::nullopt) {
        const auto pixels = pixelArea(monitor, area);
        return pixels ? picture(monitor, *pixels) : Glib::RefPtr<Gdk::Pixbuf>();
    }

    // The whole pixels an area covers on a monitor: outer edges rounded outwards, cut to the
    // frame; nullopt when nothing is left.
    static std::optional<ScreenGeometry::Rect> pixelArea(const ScreenGeometry::Monitor& monitor,
                                                         std::optional<ScreenGeometry::Rect> area);

    // The process-wide instance: the X11 root window unless a test installed its own.
    static ScreenCapture& shared();
    static void setShared(ScreenCapture* capture);

  protected:
    // What capture() asks of a backend: pixels is a pixelArea() of the monitor, never empty.
    virtual Glib::RefPtr<Gdk::Pixbuf> picture(const ScreenGeometry::Monitor& monitor,
                                              const ScreenGeometry::Rect& pixels) = 0;
};

}  // namespace mivora

#pragma once

#include <algorithm>
#include <vector>

#include "platform/ScreenCapture.h"

namespace mivora::test {

// A synthetic screen: the device pixel at (X, Y), counted from the top left of the whole screen
// at the monitor's scale, has red X mod 256, green Y mod 256 and blue 0x80, so a test can tell
// from a picture which area was taken. Every request is recorded.
class FakeScreenCapture : public ScreenCapture {
  public:
    struct Request {
        ScreenGeometry::Monitor monitor;
        ScreenGeometry::Rect pixels;  // the whole logical pixels asked for
    };
    std::vector<Request> requests;
    bool unreadable = false;  // the screen cannot be read

  protected:
    Glib::RefPtr<Gdk::Pixbuf> picture(const ScreenGeometry::Monitor& monitor,
                                      const ScreenGeometry::Rect& area) override {
        requests.push_back({monitor, area});
        const ScreenGeometry::Rect* pixels = &area;
        if (unreadable) return {};
        const int scale = std::max(1, monitor.scale);
        const int width = static_cast<int>(pixels->width) * scale;
        const int height = static_cast<int>(pixels->height) * scale;
        GdkPixbuf* picture = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height);
        const int stride = gdk_pixbuf_get_rowstride(picture);
        guint8* data = gdk_pixbuf_get_pixels(picture);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                guint8* p = data + y * stride + x * 3;
                p[0] = static_cast<guint8>(static_cast<int>(pixels->x) * scale + x);
                p[1] = static_cast<guint8>(static_cast<int>(pixels->y) * scale + y);
                p[2] = 0x80;
            }
        return Glib::wrap(picture);
    }
};

}  // namespace mivora::test

#include "platform/linux/GdkScreenCapture.h"

#include <gdk/gdk.h>

namespace mivora {

Glib::RefPtr<Gdk::Pixbuf> GdkScreenCapture::picture(const ScreenGeometry::Monitor&,
                                                    const ScreenGeometry::Rect& pixels) {
    GdkWindow* root = gdk_get_default_root_window();
    if (!root) return {};
    // GDK reads the root window at its scale factor: the picture has scale x the logical size.
    GdkPixbuf* picture =
        gdk_pixbuf_get_from_window(root, static_cast<int>(pixels.x), static_cast<int>(pixels.y),
                                   static_cast<int>(pixels.width), static_cast<int>(pixels.height));
    if (!picture) return {};
    return Glib::wrap(picture);
}

}  // namespace mivora

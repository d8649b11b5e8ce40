#pragma once

#include <cairomm/context.h>
#include <gdkmm/pixbuf.h>

#include <string>

#include "platform/ScreenGeometry.h"

namespace mivora {

// The snip session's magnifier: a 100 x 100 blow-up of the picture around the pointer with a
// cross-hair, and under it the pointer's position and the selection's size in white on blue.
// Drawn by its view controller's window; make and configure it with pz::pz_make / pz_put.
class SnipFocusView {
  public:
    struct Size {
        double width = 0;
        double height = 0;
    };
    static constexpr double kTextSize = 10;   // points
    static constexpr double kTextLeft = 5;    // from the magnifier's left edge
    static constexpr double kTextGap = 2;     // below the sample
    static constexpr const char* kColor = "#007AFF";

    SnipFocusView() { setup(); }
    void setup();
    static Size expectSize();

    // In the window's coordinates (bottom left, y upwards).
    ScreenGeometry::Rect frame{0, 0, 100, 132};
    bool hidden = true;
    // The sample, shown scaled to the sample view without smoothing; null shows white.
    Glib::RefPtr<Gdk::Pixbuf> imageView;
    std::string locationTextField;
    std::string sizeTextFiled;

    // Paints the magnifier at its frame on a context in the window's top-left coordinates, in
    // points, of a window of this height. Nothing when hidden.
    void draw(const Cairo::RefPtr<Cairo::Context>& cr, double windowHeight) const;
};

}  // namespace mivora

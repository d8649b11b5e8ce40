#pragma once

#include <gdkmm/rgba.h>

namespace mivora {

// Red, green, blue and alpha, each 0 to 1 (not clamped: the integer constructors divide by 255
// and pass anything through).
struct Color {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 0;

    static Color clear() { return {0, 0, 0, 0}; }
    static Color white() { return {1, 1, 1, 1}; }
    bool operator==(const Color&) const = default;

    // For widgets, CSS and Cairo.
    Gdk::RGBA rgba() const {
        Gdk::RGBA c;
        c.set_rgba(red, green, blue, alpha);
        return c;
    }
};

}  // namespace mivora

#pragma once

#include <optional>
#include <vector>

#include "platform/ScreenGeometry.h"

namespace mivora {

// Where the voice input's floating windows stand on the screen that holds the pointer. The
// rules are written as the desktop's users read them, from the bottom left corner of a screen
// with y upwards; the one conversion of ScreenGeometry turns the result into GDK coordinates.
class FloatingPlacement {
  public:
    using Rect = ScreenGeometry::Rect;
    using Point = ScreenGeometry::Point;
    using Monitors = std::vector<ScreenGeometry::Monitor>;

    enum class Kind {
        overlay,      // 278 x 54, 80 above the bottom
        plainPanel,   // 278 x 120, 144 above the bottom (10 above the overlay)
        translation,  // 500 x 700, its top 30 below the top
    };
    static constexpr double kRightMargin = 10;

    // A frame for a screen frame, both from the bottom left (y upwards).
    static Rect frameOnScreen(Kind kind, const Rect& screenBottomLeft);

    // The screen whose frame holds the point, left and bottom edges included, right and top
    // edges excluded; the last such monitor of the list wins. With none (or no pointer), the
    // primary monitor. nullopt without any monitor.
    static std::optional<ScreenGeometry::Monitor> screenHolding(const Monitors& monitors,
                                                                std::optional<Point> pointer);

    // The window's frame in GDK coordinates on the screen under the pointer; nullopt without any
    // monitor (the window then stays where it was).
    static std::optional<Rect> frameUnderPointer(Kind kind, const Monitors& monitors,
                                                 std::optional<Point> pointer);
    static std::optional<Rect> frameUnderPointer(Kind kind, const ScreenGeometry& geometry);
};

}  // namespace mivora

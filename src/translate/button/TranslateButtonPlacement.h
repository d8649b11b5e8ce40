#pragma once

#include <optional>
#include <vector>

#include "platform/ScreenGeometry.h"

namespace mivora {

// Where the selection-translate button stands: hanging right of and below the pointer, at least
// 10 px inside the work area of the pointer's screen. The rules are written from the bottom left
// of the primary monitor with y upwards, as the desktop's users read them; ScreenGeometry's one
// conversion turns the result into GDK coordinates.
class TranslateButtonPlacement {
  public:
    using Point = ScreenGeometry::Point;
    using Monitors = std::vector<ScreenGeometry::Monitor>;
    static constexpr double kMargin = 10;

    // The first screen (in list order) that holds the point with its right and top edges
    // excluded; else the first that holds it with every edge included; nullopt when none does.
    // The point and the result are from the bottom left.
    static std::optional<ScreenGeometry::Monitor> screenFor(const Monitors& bottomLeft, Point p);

    // The window's top-left corner in GDK coordinates for a window of width x height and the
    // pointer in GDK coordinates; nullopt when no screen holds the pointer (nothing is shown).
    // Clamped in this order, a later rule winning when the window does not fit: left edge,
    // bottom edge, right edge, top edge.
    static std::optional<Point> topLeft(const Monitors& monitors, Point pointer, double width,
                                        double height);
};

}  // namespace mivora

#pragma once

#include <optional>
#include <vector>

#include "platform/ScreenGeometry.h"

namespace mivora {

// Where the region overlay's selection, capture and toolbar lie. Three coordinate systems meet:
// - global: ScreenGeometry's bottom-left system (origin at the bottom left of the primary
//   monitor, y upwards), in which the pointer positions at mouse-down and mouse-up are kept;
// - view: the overlay's own, origin at the bottom left of the monitor it covers, y upwards;
// - capture: origin at the top left of the primary monitor, y downwards, in points.
// A capture rectangle becomes device pixels of the monitor's picture in one place,
// pictureArea() below.
class RegionGeometry {
  public:
    using Point = ScreenGeometry::Point;
    using Rect = ScreenGeometry::Rect;
    using Monitor = ScreenGeometry::Monitor;
    using Monitors = std::vector<Monitor>;

    // The capture keeps the selection's right and bottom edges and moves the left and top edges
    // this far inwards, past the red frame.
    static constexpr double kInset = 1.2;
    // A drag is taken when its horizontal extent is greater than this.
    static constexpr double kMinimumWidth = 1.0;
    static constexpr double kToolbarWidth = 160;
    static constexpr double kToolbarHeight = 40;
    static constexpr double kToolbarGap = 2;

    // The selection rectangle in view coordinates; a drag up or to the left keeps its negative
    // width or height.
    static Rect selectionRect(Point start, Point end);

    // The capture rectangle for a drag between two global points, with F the frame (global) of
    // the monitor under the pointer at mouse-up and h0 the primary monitor's height. nullopt
    // when the drag is too narrow (the vertical extent is not looked at: a flat drag gives a
    // rectangle of no height).
    static std::optional<Rect> captureRect(Point recStart, Point recEnd, const Rect& f, double h0);

    // The toolbar's origin (its bottom left corner) in view coordinates: its right edge on the
    // selection's, its top edge kToolbarGap below the selection. Not kept on the screen.
    static Point toolbarOrigin(Point start, Point end);
    static Rect toolbarFrame(Point start, Point end);

    // A GDK position in global coordinates, and in the view coordinates of an overlay whose
    // frame (GDK) is given.
    static Point toGlobal(Point gdk, const Monitors& monitors);
    static Point toView(Point gdk, const Rect& overlayFrame);

    // The device pixels of a capture rectangle within the picture of one monitor (whose top left
    // device pixel is the monitor frame's top left corner): every edge is multiplied by the
    // monitor's scale and rounded to the nearest pixel, then cut to the picture. nullopt when
    // the rectangle has no width or height, or nothing of it lies on the picture.
    static std::optional<Rect> pictureArea(const Rect& capture, const Monitors& monitors,
                                           const Monitor& pictured, int pictureWidth,
                                           int pictureHeight);
};

}  // namespace mivora

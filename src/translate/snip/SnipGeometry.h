#pragma once

#include <optional>
#include <vector>

#include "platform/ScreenGeometry.h"

namespace mivora {

// Where the snip session's selection, magnifier and crops lie. Three coordinate systems:
// - global: ScreenGeometry's bottom-left system (origin at the bottom left of the primary
//   monitor, y upwards); pointer positions are kept here, rounded to whole points;
// - window: a capture window's own, origin at the bottom left of the monitor it covers, y
//   upwards, in points; the selection and the magnifier's frame are kept here;
// - picture: device pixels of the monitor's picture, origin at its top left, y downwards.
// The capture window draws in GDK's top-left system; windowToTopLeft() is the one conversion.
class SnipGeometry {
  public:
    using Point = ScreenGeometry::Point;
    using Rect = ScreenGeometry::Rect;
    using Monitor = ScreenGeometry::Monitor;
    using Monitors = std::vector<Monitor>;

    // A selection narrower or lower than this gives no image.
    static constexpr double kMinimumSide = 5.0;
    static constexpr double kFocusWidth = 100;
    static constexpr double kFocusHeight = 132;
    static constexpr double kFocusGap = 17;
    // The magnifier's sample: this square around the pointer, shown kSampleView x kSampleView.
    static constexpr double kSampleSide = 20;
    static constexpr double kSampleView = 100;

    // Whole numbers, halves away from zero.
    static Point rounded(Point p);
    // The smallest rectangle of whole numbers holding r; the empty rectangle at (0, 0) when r
    // has no width or height.
    static Rect integral(const Rect& r);
    // The common part of a and b; the empty rectangle at (0, 0) when they share no area.
    static Rect intersection(const Rect& a, const Rect& b);
    static bool containsRect(const Rect& outer, const Rect& inner);

    // A GDK position in global coordinates, unrounded; and a monitor's frame there.
    static Point toGlobal(Point gdk, const Monitors& monitors);
    static Rect globalFrame(const Monitor& monitor, const Monitors& monitors);
    // A rectangle of a window of this height from window coordinates to the window's top-left
    // ones (GDK's, within the window).
    static Rect windowToTopLeft(const Rect& r, double windowHeight);

    // The selection in window coordinates between two rounded global points: the union of the
    // 1 x 1 squares at both points, cut to the window's frame (global), made integral.
    static Rect targetRect(Point startPoint, Point endPoint, const Rect& window);
    static bool tooSmall(const Rect& targetRect) {
        return !(targetRect.width >= kMinimumSide && targetRect.height >= kMinimumSide);
    }

    // The magnifier for a pointer (global) over a window whose frame (global) is given.
    struct Focus {
        Point m;         // the pointer clamped to the window, in window coordinates, rounded
        Rect frame;      // the magnifier's frame in window coordinates
        Point position;  // what the position field shows: measured from the top left
    };
    static Focus focus(Point pointer, const Rect& window);

    // The magnifier's sample around m (window coordinates) in a picture of the given pixel size
    // taken at scale.
    struct Sample {
        int width = 0;   // the sample image's pixel size: the square at the picture's scale
        int height = 0;
        bool whole = false;  // the square lies on the picture entirely: the image is the crop
        // The picture's pixels within the square (picture coordinates, integral); empty when
        // none are.
        Rect crop;
        // Where crop goes in the sample image, from its top left; the rest stays black.
        Point at;
    };
    static Sample sample(Point m, int scale, int pictureWidth, int pictureHeight);

    // The picture's pixels under a selection (window coordinates), cut to the picture; nullopt
    // when none are.
    static std::optional<Rect> selectionCrop(const Rect& targetRect, int scale, int pictureWidth,
                                             int pictureHeight);
};

}  // namespace mivora

/*
 * Implements the snip session's geometry: rectangle helpers first, then the selection between two
 * points, where the magnifier goes, the magnifier's sample square and the selection's crop.
 * Rectangles in window coordinates (bottom left, points) are multiplied by the monitor's scale and
 * flipped into the picture's top-left pixel system, then cut to the picture's bounds. Every result
 * that can be empty comes back as the empty rectangle at (0, 0), or nullopt for the crop, never a
 * negative size. Conversions to global coordinates go through RegionGeometry and ScreenGeometry.
 */
#include "translate/snip/SnipGeometry.h"

#include <algorithm>
#include <cmath>

#include "translate/region/RegionGeometry.h"

namespace mivora {

namespace {

// A zero or negative width or height counts as empty; every helper below that returns {} relies on
// this test.
bool empty(const SnipGeometry::Rect& r) {
    return !(r.width > 0 && r.height > 0);  // also NaN
}

// A rectangle from window (bottom-left) coordinates to the picture's, in pixels, made integral.
SnipGeometry::Rect toPicture(const SnipGeometry::Rect& r, int scale, int pictureHeight) {
    // A scale below 1 is treated as 1, so a zero or negative scale cannot collapse the rectangle.
    const double s = std::max(1, scale);
    const SnipGeometry::Rect pixels{r.x * s, r.y * s, r.width * s, r.height * s};
    // Example: r {10, 20, 30, 40} at scale 2 in a picture 1000 pixels high gives pixels {20, 40,
    // 60, 80}, flipped to y = 1000 - 40 - 80 = 880, so {20, 880, 60, 80}.
    return SnipGeometry::integral(
        {pixels.x, pictureHeight - pixels.y - pixels.height, pixels.width, pixels.height});
}

}  // namespace

SnipGeometry::Point SnipGeometry::rounded(Point p) {
    return {std::round(p.x), std::round(p.y)};  // std::round takes halves away from zero
}

SnipGeometry::Rect SnipGeometry::integral(const Rect& r) {
    if (empty(r)) return {};
    // Example: {1.2, 3.7, 2.5, 1} gives left 1, bottom 3, right ceil(3.7) = 4 and top ceil(4.7) =
    // 5, so {1, 3, 3, 2}.
    const double left = std::floor(r.x), bottom = std::floor(r.y);
    const double right = std::ceil(r.x + r.width), top = std::ceil(r.y + r.height);
    return {left, bottom, right - left, top - bottom};
}

SnipGeometry::Rect SnipGeometry::intersection(const Rect& a, const Rect& b) {
    const double left = std::max(a.x, b.x), bottom = std::max(a.y, b.y);
    const double right = std::min(a.x + a.width, b.x + b.width);
    const double top = std::min(a.y + a.height, b.y + b.height);
    // Rectangles that only touch along an edge share no area and also give {}.
    if (!(right > left && top > bottom)) return {};
    return {left, bottom, right - left, top - bottom};
}

bool SnipGeometry::containsRect(const Rect& outer, const Rect& inner) {
    return !empty(inner) && inner.x >= outer.x && inner.y >= outer.y &&
           inner.x + inner.width <= outer.x + outer.width &&
           inner.y + inner.height <= outer.y + outer.height;
}

SnipGeometry::Point SnipGeometry::toGlobal(Point gdk, const Monitors& monitors) {
    return RegionGeometry::toGlobal(gdk, monitors);
}

SnipGeometry::Rect SnipGeometry::globalFrame(const Monitor& monitor, const Monitors& monitors) {
    return ScreenGeometry::toBottomLeft(monitor.frame, monitors);
}

SnipGeometry::Rect SnipGeometry::windowToTopLeft(const Rect& r, double windowHeight) {
    return {r.x, windowHeight - r.y - r.height, r.width, r.height};
}

SnipGeometry::Rect SnipGeometry::targetRect(Point startPoint, Point endPoint, const Rect& window) {
    const double left = std::min(startPoint.x, endPoint.x);
    const double bottom = std::min(startPoint.y, endPoint.y);
    // The +1 makes each point a 1 x 1 square, so a click without movement selects one point.
    // Example: start (10, 10) and end (5, 20) give {5, 10, 6, 11}.
    const Rect both{left, bottom, std::max(startPoint.x, endPoint.x) + 1 - left,
                    std::max(startPoint.y, endPoint.y) + 1 - bottom};
    const Rect cut = intersection(both, window);
    if (empty(cut)) return {};
    // The cut part is shifted by the window's global origin into window coordinates.
    return integral({cut.x - window.x, cut.y - window.y, cut.width, cut.height});
}

SnipGeometry::Focus SnipGeometry::focus(Point pointer, const Rect& window) {
    const Point clamped{std::clamp(pointer.x, window.x, window.x + window.width),
                        std::clamp(pointer.y, window.y, window.y + window.height)};
    const Point m = rounded({clamped.x - window.x, clamped.y - window.y});
    // Left of and below the pointer; above and right of it near the bottom; kept off the left
    // and right edges. Nothing keeps it below the top edge.
    double x = m.x - kFocusWidth - kFocusGap;
    // Example: window {0, 0, 1440, 900}, pointer (200, 500) gives m (200, 500), frame {83, 351,
    // 100, 132} and position (200, 400). With the pointer at (200, 100), y would be -49, so the
    // frame moves to (217, 117).
    double y = m.y - kFocusHeight - kFocusGap;
    if (y < kFocusGap) {
        y = m.y + kFocusGap;
        x = m.x + kFocusGap;
    }
    if (x < kFocusGap) x = m.x + kFocusGap;
    // Checked after the left-edge test, so near the right edge this placement wins.
    if (x > window.width - kFocusWidth - kFocusGap) x = m.x - kFocusGap - kFocusWidth;
    return {m, integral({x, y, kFocusWidth, kFocusHeight}), {m.x, window.height - m.y}};
}

SnipGeometry::Sample SnipGeometry::sample(Point m, int scale, int pictureWidth,
                                          int pictureHeight) {
    const double s = std::max(1, scale);
    // m is whole and half the side is 10, so the square is already integral. Example: m (50, 50)
    // at scale 2 gives sp {80, 80, 40, 40} and a 40 x 40 sample.
    const Rect square{m.x - kSampleSide / 2, m.y - kSampleSide / 2, kSampleSide, kSampleSide};
    const Rect sp{square.x * s, square.y * s, square.width * s, square.height * s};
    const Rect bounds{0, 0, double(pictureWidth), double(pictureHeight)};
    Sample out;
    out.width = static_cast<int>(std::lround(sp.width));
    out.height = static_cast<int>(std::lround(sp.height));
    const auto flip = [&](const Rect& r) {
        return integral({r.x, pictureHeight - r.y - r.height, r.width, r.height});
    };
    if (containsRect(bounds, sp)) {
        out.whole = true;
        out.crop = flip(sp);
        return out;
    }
    const Rect inside = intersection(sp, bounds);
    // The square lies entirely off the picture: crop stays empty and whole false, so the caller
    // shows black only.
    if (empty(inside)) return out;
    out.crop = flip(inside);
    // The crop's top left, relative to the sample's top left: both flipped the same way.
    out.at = {inside.x - sp.x, (sp.y + sp.height) - (inside.y + inside.height)};
    return out;
}

std::optional<SnipGeometry::Rect> SnipGeometry::selectionCrop(const Rect& targetRect, int scale,
                                                              int pictureWidth,
                                                              int pictureHeight) {
    // Both rectangles are integral, so their intersection needs no rounding.
    const Rect pixels = intersection(toPicture(targetRect, scale, pictureHeight),
                                     {0, 0, double(pictureWidth), double(pictureHeight)});
    if (empty(pixels)) return std::nullopt;
    return pixels;
}

}  // namespace mivora

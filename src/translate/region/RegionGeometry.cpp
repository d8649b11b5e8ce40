/*
 * Pure coordinate arithmetic for the region overlay, with no state. It gives the selection and
 * toolbar rectangles in view coordinates, turns GDK positions into global or view coordinates,
 * derives the capture rectangle from a drag, and maps that rectangle onto a monitor's picture in
 * device pixels.
 */
#include "translate/region/RegionGeometry.h"

#include <algorithm>
#include <cmath>

namespace mivora {

RegionGeometry::Rect RegionGeometry::selectionRect(Point start, Point end) {
    // Example: start (100,200), end (60,250) gives x 100, y 200, width -40, height 50.
    return {start.x, start.y, end.x - start.x, end.y - start.y};
}

std::optional<RegionGeometry::Rect> RegionGeometry::captureRect(Point recStart, Point recEnd,
                                                                const Rect& f, double h0) {
    const double dx = std::fabs(recEnd.x - recStart.x);
    // The negated test also rejects a NaN width. Example: dx 1.0 is refused, 1.5 accepted.
    if (!(dx > kMinimumWidth)) return std::nullopt;
    const double dy = std::fabs(recEnd.y - recStart.y);
    const double minX = std::min(recStart.x, recEnd.x);
    const double minY = std::min(recStart.y, recEnd.y);
    // The top edge of F measured down from the primary monitor's top, then the distance from
    // F's top edge down to the selection's top edge.
    const double y = (h0 - f.y - f.height) + (f.height - std::fabs(minY - f.y) - dy) + kInset;
    // Width and height shrink by the inset as the left and top edges move in, so the right and
    // bottom edges stay put; a drag less than 1.2 high gives a negative height, which pictureArea
    // turns away.
    return Rect{minX + kInset, y, dx - kInset, dy - kInset};
}

RegionGeometry::Point RegionGeometry::toolbarOrigin(Point start, Point end) {
    const double x0 = std::min(start.x, end.x);
    const double y0 = std::min(start.y, end.y);
    const double width = std::fabs(end.x - start.x);
    // y0 is the selection's lower edge because y points up. Example: start (100,300), end
    // (400,200): x0 100, y0 200, width 300, origin (240, 158).
    return {x0 + width - kToolbarWidth, y0 - kToolbarHeight - kToolbarGap};
}

RegionGeometry::Rect RegionGeometry::toolbarFrame(Point start, Point end) {
    const Point o = toolbarOrigin(start, end);
    return {o.x, o.y, kToolbarWidth, kToolbarHeight};
}

RegionGeometry::Point RegionGeometry::toGlobal(Point gdk, const Monitors& monitors) {
    // A zero-size rectangle is converted so that only its corner is carried over.
    const Rect r = ScreenGeometry::toBottomLeft({gdk.x, gdk.y, 0, 0}, monitors);
    return {r.x, r.y};
}

RegionGeometry::Point RegionGeometry::toView(Point gdk, const Rect& overlayFrame) {
    // Example: overlay frame {0,0,1920,1080}, GDK point (50,100) becomes view point (50,980).
    return {gdk.x - overlayFrame.x, overlayFrame.y + overlayFrame.height - gdk.y};
}

std::optional<RegionGeometry::Rect> RegionGeometry::pictureArea(const Rect& capture,
                                                                const Monitors& monitors,
                                                                const Monitor& pictured,
                                                                int pictureWidth,
                                                                int pictureHeight) {
    if (!(capture.width > 0 && capture.height > 0)) return std::nullopt;  // also NaN
    // Capture coordinates start at the primary monitor's top left; GDK's at the screen's.
    const auto primary = ScreenGeometry::primaryOf(monitors);
    // Without a primary monitor the capture origin is taken as 0,0.
    const Point origin = primary ? Point{primary->frame.x, primary->frame.y} : Point{};
    // A scale below 1 is treated as 1.
    const double scale = std::max(1, pictured.scale);
    const double x = (origin.x + capture.x - pictured.frame.x) * scale;
    const double y = (origin.y + capture.y - pictured.frame.y) * scale;
    // Each edge is rounded on its own and then clipped to the picture. Example: origin 0, monitor
    // x 0, capture x 10.3, width 20.3, scale 2: x 20.6 gives left 21 and right round(61.2) = 61, a
    // width of 40.
    const double left = std::max(std::round(x), 0.0);
    const double top = std::max(std::round(y), 0.0);
    const double right = std::min(std::round(x + capture.width * scale), double(pictureWidth));
    const double bottom = std::min(std::round(y + capture.height * scale), double(pictureHeight));
    // Nothing remains after clipping, as when the capture lies wholly on another monitor.
    if (!(right > left && bottom > top)) return std::nullopt;
    return Rect{left, top, right - left, bottom - top};
}

}  // namespace mivora

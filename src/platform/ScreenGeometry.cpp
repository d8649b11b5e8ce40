/*
 * Picks the process-wide screen geometry and implements the helpers that need only a monitor list:
 * finding the primary monitor or the one under a point, and converting rectangles between GDK's
 * top-left coordinates and the primary monitor's bottom-left ones.
 */
#include "platform/ScreenGeometry.h"

#include <atomic>

#include "platform/linux/GdkScreenGeometry.h"

namespace mivora {

namespace {

std::atomic<ScreenGeometry*> installed{nullptr};

// The line where bottom-left y is zero, and the x where it is zero, in GDK coordinates.
ScreenGeometry::Point origin(const std::vector<ScreenGeometry::Monitor>& monitors) {
    const auto primary = ScreenGeometry::primaryOf(monitors);
    // With no monitors the origin stays at (0, 0).
    if (!primary) return {};
    return {primary->frame.x, primary->frame.y + primary->frame.height};
}

}  // namespace

std::optional<ScreenGeometry::Monitor> ScreenGeometry::primaryOf(
    const std::vector<Monitor>& monitors) {
    for (const auto& m : monitors) {
        // If several monitors are marked primary, the first one wins.
        if (m.primary) return m;
    }
    if (monitors.empty()) return std::nullopt;
    return monitors.front();
}

std::optional<ScreenGeometry::Monitor> ScreenGeometry::monitorAt(
    const std::vector<Monitor>& monitors, Point p) {
    for (const auto& m : monitors) {
        // contains() is half-open, so a point on a shared edge belongs to the monitor that starts
        // there.
        if (m.frame.contains(p)) return m;
    }
    return primaryOf(monitors);
}

ScreenGeometry::Rect ScreenGeometry::toTopLeft(const Rect& r,
                                               const std::vector<Monitor>& monitors) {
    const Point o = origin(monitors);
    // Example: a primary frame {0,0,1920,1080} gives origin (0,1080). Then {100,100,200,50}
    // becomes {100,930,200,50}, and toBottomLeft turns it back.
    return {o.x + r.x, o.y - (r.y + r.height), r.width, r.height};
}

ScreenGeometry::Rect ScreenGeometry::toBottomLeft(const Rect& r,
                                                  const std::vector<Monitor>& monitors) {
    const Point o = origin(monitors);
    return {r.x - o.x, o.y - (r.y + r.height), r.width, r.height};
}

std::optional<ScreenGeometry::Monitor> ScreenGeometry::screenUnderPointer() const {
    const auto list = monitors();
    const auto pointer = pointerLocation();
    // The pointer is read once; if it cannot be read, the primary monitor is used.
    return pointer ? monitorAt(list, *pointer) : primaryOf(list);
}

ScreenGeometry& ScreenGeometry::shared() {
    if (ScreenGeometry* g = installed.load()) return *g;
    static GdkScreenGeometry gdk;
    return gdk;
}

void ScreenGeometry::setShared(ScreenGeometry* geometry) {
    installed.store(geometry);
}

}  // namespace mivora

#include "voice/ui/FloatingPlacement.h"

namespace mivora {

FloatingPlacement::Rect FloatingPlacement::frameOnScreen(Kind kind, const Rect& s) {
    switch (kind) {
        case Kind::overlay:
            return {s.x + s.width - 278 - kRightMargin, s.y + 80, 278, 54};
        case Kind::plainPanel:
            return {s.x + s.width - 278 - kRightMargin, s.y + 144, 278, 120};
        case Kind::translation:
            return {s.x + s.width - 500 - kRightMargin, s.y + s.height - 700 - 30, 500, 700};
    }
    return {};
}

std::optional<ScreenGeometry::Monitor> FloatingPlacement::screenHolding(
    const Monitors& monitors, std::optional<Point> pointer) {
    std::optional<ScreenGeometry::Monitor> found;
    if (pointer) {
        // The pointer is a pixel: the monitor holding that pixel, which in the bottom-left
        // system is the frame with its left and bottom edges in and its right and top out.
        for (const auto& m : monitors) {
            if (m.frame.contains(*pointer)) found = m;
        }
    }
    return found ? found : ScreenGeometry::primaryOf(monitors);
}

std::optional<FloatingPlacement::Rect> FloatingPlacement::frameUnderPointer(
    Kind kind, const Monitors& monitors, std::optional<Point> pointer) {
    const auto screen = screenHolding(monitors, pointer);
    if (!screen) return std::nullopt;
    const Rect frame = frameOnScreen(kind, ScreenGeometry::toBottomLeft(screen->frame, monitors));
    return ScreenGeometry::toTopLeft(frame, monitors);
}

std::optional<FloatingPlacement::Rect> FloatingPlacement::frameUnderPointer(
    Kind kind, const ScreenGeometry& geometry) {
    return frameUnderPointer(kind, geometry.monitors(), geometry.pointerLocation());
}

}  // namespace mivora

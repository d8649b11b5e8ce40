/*
 * Computes where the button window goes. The monitors and the pointer are converted to bottom-left
 * coordinates, and the screen holding the pointer is found. The corner is clamped into that
 * screen's work area with a 10 px margin and converted back to GDK coordinates. screenFor tries
 * the half-open containment test before the closed one.
 */
#include "translate/button/TranslateButtonPlacement.h"

namespace mivora {

namespace {

using Rect = ScreenGeometry::Rect;

bool holdsHalfOpen(const Rect& r, ScreenGeometry::Point p) {
    // With right and top edges excluded, a point on the shared edge of two side-by-side screens
    // spanning x 0–1920 and 1920–3840 belongs only to the second, at x = 1920.
    return p.x >= r.x && p.x < r.x + r.width && p.y >= r.y && p.y < r.y + r.height;
}

bool holdsInclusive(const Rect& r, ScreenGeometry::Point p) {
    return p.x >= r.x && p.x <= r.x + r.width && p.y >= r.y && p.y <= r.y + r.height;
}

}  // namespace

std::optional<ScreenGeometry::Monitor> TranslateButtonPlacement::screenFor(const Monitors& screens,
                                                                           Point p) {
    for (const auto& s : screens) {
        if (holdsHalfOpen(s.frame, p)) return s;
    }
    // A pointer exactly on a screen's right or top edge.
    for (const auto& s : screens) {
        if (holdsInclusive(s.frame, p)) return s;
    }
    return std::nullopt;
}

std::optional<ScreenGeometry::Point> TranslateButtonPlacement::topLeft(const Monitors& monitors,
                                                                       Point pointer, double w,
                                                                       double h) {
    Monitors screens;
    screens.reserve(monitors.size());
    for (const auto& m : monitors) {
        auto s = m;
        s.frame = ScreenGeometry::toBottomLeft(m.frame, monitors);
        s.workArea = ScreenGeometry::toBottomLeft(m.usableArea(), monitors);
        screens.push_back(s);
    }
    // A zero-size rect converts the pointer as a single point.
    const Rect at = ScreenGeometry::toBottomLeft({pointer.x, pointer.y, 0, 0}, monitors);
    double x = at.x;
    double y = at.y;
    const auto screen = screenFor(screens, {x, y});
    if (!screen) return std::nullopt;

    const Rect& v = screen->workArea;
    if (x < v.x + kMargin) x = v.x + kMargin;
    // y is the window's top, so its bottom stays 10 px above the work area's bottom: with work
    // area y 0 and h 40, y becomes at least 50.
    if (y < v.y + h + kMargin) y = v.y + h + kMargin;
    if (x > v.x + v.width - w - kMargin) x = v.x + v.width - w - kMargin;
    // Applied last, so it wins. With work area y 0, height 1000 and h 40, y is at most 990, even
    // if this undoes the bottom clamp on a short area.
    if (y > v.y + v.height - kMargin) y = v.y + v.height - kMargin;

    // (x, y) is the window's top-left corner from the bottom left; its frame there starts h
    // lower.
    const Rect frame = ScreenGeometry::toTopLeft({x, y - h, w, h}, monitors);
    return Point{frame.x, frame.y};
}

}  // namespace mivora

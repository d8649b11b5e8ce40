/*
 * Picks the process-wide screen capture, and turns a requested area into the whole
 * device-independent pixels the backend's picture() is given.
 */
#include "platform/ScreenCapture.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "platform/linux/GdkScreenCapture.h"

namespace mivora {

namespace {
std::atomic<ScreenCapture*> installed{nullptr};
}

std::optional<ScreenGeometry::Rect> ScreenCapture::pixelArea(
    const ScreenGeometry::Monitor& monitor, std::optional<ScreenGeometry::Rect> area) {
    const ScreenGeometry::Rect& f = monitor.frame;
    const ScreenGeometry::Rect a = area.value_or(f);
    // A NaN width or height fails this comparison too.
    if (!(a.width > 0 && a.height > 0)) return std::nullopt;  // also NaN
    const double left = std::max(std::floor(a.x), std::floor(f.x));
    const double top = std::max(std::floor(a.y), std::floor(f.y));
    // Example: frame {0,0,1920,1080} and area {10.5,20.2,100,50} give left 10, top 20, right 111,
    // bottom 71, so the result is {10,20,101,51}. An area reaching past x 1920 is cut at 1920.
    const double right = std::min(std::ceil(a.x + a.width), std::ceil(f.x + f.width));
    const double bottom = std::min(std::ceil(a.y + a.height), std::ceil(f.y + f.height));
    if (!(right > left && bottom > top)) return std::nullopt;
    return ScreenGeometry::Rect{left, top, right - left, bottom - top};
}

ScreenCapture& ScreenCapture::shared() {
    if (ScreenCapture* c = installed.load()) return *c;
    static GdkScreenCapture gdk;
    return gdk;
}

void ScreenCapture::setShared(ScreenCapture* capture) {
    installed.store(capture);
}

}  // namespace mivora

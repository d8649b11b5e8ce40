/*
 * Hosts the translate view in a Gtk::Window and keeps its own record of the frame. frame_ starts
 * from the window's position and size and is overwritten by each configure event and by every
 * fitHeight and setFrame. So a read right after a resize sees the asked values before the server
 * applies them. visibleFrame picks the monitor under the frame's centre.
 */
#include "translate/view/GtkTranslateViewWindow.h"

#include <algorithm>

namespace mivora {

GtkTranslateViewWindow::GtkTranslateViewWindow(Gtk::Window& window, ScreenGeometry& geometry,
                                               std::function<void()> close)
    : window_(window), geometry_(geometry), close_(std::move(close)) {
    int x = 0, y = 0, w = 0, h = 0;
    window_.get_position(x, y);
    window_.get_size(w, h);
    frame_ = {static_cast<double>(x), static_cast<double>(y), static_cast<double>(w),
              static_cast<double>(h)};
    window_.signal_configure_event().connect(
        [this](GdkEventConfigure* e) {
            // Only what the server applied; a move or size asked since then is kept until then.
            frame_ = {static_cast<double>(e->x), static_cast<double>(e->y),
                      static_cast<double>(e->width), static_cast<double>(e->height)};
            // Returning false lets other handlers still see the event.
            return false;
        },
        false);
}

TranslateViewWindow::Rect GtkTranslateViewWindow::frame() const {
    return frame_;
}

TranslateViewWindow::Rect GtkTranslateViewWindow::visibleFrame() const {
    const auto monitors = geometry_.monitors();
    const auto monitor = ScreenGeometry::monitorAt(
        monitors, {frame_.x + frame_.width / 2, frame_.y + frame_.height / 2});
    return monitor ? monitor->usableArea() : frame_;
}

void GtkTranslateViewWindow::fitHeight(double width) {
    // At least 1 wide; the window's minimum height for that width is used and the natural one
    // ignored.
    const int w = std::max(1, static_cast<int>(width));
    int minimum = 0, natural = 0;
    window_.get_preferred_height_for_width(w, minimum, natural);
    const int h = std::max(1, minimum);
    window_.resize(w, h);
    frame_.width = w;
    frame_.height = h;
}

// The animate flag is ignored: the frame is applied at once.
void GtkTranslateViewWindow::setFrame(const Rect& frame, bool) {
    window_.move(static_cast<int>(frame.x), static_cast<int>(frame.y));
    window_.resize(std::max(1, static_cast<int>(frame.width)),
                   std::max(1, static_cast<int>(frame.height)));
    frame_ = frame;
}

void GtkTranslateViewWindow::close() {
    // Without a close callback nothing happens.
    if (close_) close_();
}

}  // namespace mivora

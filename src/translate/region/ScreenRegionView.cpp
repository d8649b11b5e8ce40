/*
 * Follows a left-button drag through a local event monitor, paints the monitor's picture dimmed
 * with the selection left clear and framed in red, and at release cuts the selected part out of
 * that picture for the completion. The constructor starts the monitor at once, so events can
 * arrive before setScreen supplies a monitor and picture; until then screen_ holds only the frame,
 * and drawing and capture skip the missing picture. handle keeps view points for drawing and
 * global points for capture, and calculateScreenshotSize turns the global pair into a capture
 * rectangle that captureBackgroundImage maps onto the picture's pixels.
 */
#include "translate/region/ScreenRegionView.h"

#include <gdkmm/general.h>

#include "core/Log.h"
#include "translate/region/RegionGeometry.h"

namespace mivora {

ScreenRegionView::ScreenRegionView(const Rect& frame, InputMonitor& input,
                                   ScreenGeometry& geometry, std::function<void()> needsDisplay,
                                   std::function<GdkWindow*()> surface)
    : input_(input),
      geometry_(geometry),
      needsDisplay_(std::move(needsDisplay)),
      surface_(std::move(surface)),
      frame_(frame) {
    // screen_ starts with only this frame, so handle can convert pointer positions to view points
    // before setScreen runs.
    screen_.frame = frame;
    createConfig();
}

ScreenRegionView::~ScreenRegionView() {
    removeMonitor();
}

void ScreenRegionView::createConfig() {
    // The handler captures this; the destructor drops the monitor through removeMonitor, so no
    // event reaches a destroyed view.
    monitor_ = PZEventMonitor::localMonitorWithEvent(
        kMouseMask, [this](const PZEvent& event) { handle(event); }, input_);
    monitor_->start();
}

void ScreenRegionView::removeMonitor() {
    monitor_.reset();
}

void ScreenRegionView::setScreen(const ScreenGeometry::Monitor& monitor,
                                 Glib::RefPtr<Gdk::Pixbuf> picture) {
    // The points are left as they are: the previous selection is drawn over the new picture until
    // the next press on the surface.
    screen_ = monitor;
    picture_ = std::move(picture);
}

void ScreenRegionView::handle(const PZEvent& event) {
    // The monitor runs before GTK: a toolbar click whose pointer moved a little would otherwise
    // become a new selection under the button, and a drag in another window of ours one too.
    if (event.type == InputMonitor::kLeftMouseDown) {
        // Each press decides afresh: a press elsewhere, or with no surface yet, clears pressed_,
        // so the drag and release after it are ignored.
        GdkWindow* surface = surface_ ? surface_() : nullptr;
        pressed_ = surface && event.window == surface;
    }
    if (!pressed_) return;
    // The view's point from the pointer's global position (a drag may leave the surface).
    const Point local = RegionGeometry::toView(event.location, screen_.frame);
    // A drag moves only the end point and asks for a redraw; the start point stays where the
    // button went down.
    switch (event.type) {
        case InputMonitor::kLeftMouseDown:
            startPoint_ = local;
            // The capture needs the same press in global coordinates, taken from the same event
            // location.
            recStartPoint_ = RegionGeometry::toGlobal(event.location, geometry_.monitors());
            break;
        case InputMonitor::kLeftMouseDragged:
            endPoint_ = local;
            if (needsDisplay_) needsDisplay_();
            break;
        case InputMonitor::kLeftMouseUp:
            // Cleared first, so motion after this release counts only after a new press on the
            // surface.
            pressed_ = false;
            endPoint_ = local;
            calculateScreenshotSize(event.location);
            break;
        default:
            break;
    }
}

void ScreenRegionView::calculateScreenshotSize(Point pointer) {
    const auto monitors = geometry_.monitors();
    // The monitor under the pointer now; between monitors, the primary one.
    const auto f = ScreenGeometry::monitorAt(monitors, pointer);
    const auto primary = ScreenGeometry::primaryOf(monitors);
    // Without a monitor under the release point, or without a primary one, the completion is not
    // called at all.
    if (!f || !primary) return;
    recEndPoint_ = RegionGeometry::toGlobal(pointer, monitors);
    // The rectangle is built from the two global points, the release monitor's frame in the
    // bottom-left system and the primary monitor's height; an empty answer also ends without a
    // completion.
    const auto rect =
        RegionGeometry::captureRect(recStartPoint_, recEndPoint_,
                                    ScreenGeometry::toBottomLeft(f->frame, monitors),
                                    primary->frame.height);
    if (!rect) return;
    auto image = captureBackgroundImage(*rect);
    // The image may be null when the area has no pixels on the picture; the completion is still
    // called with the view's points.
    if (completion_) completion_(std::move(image), startPoint_, endPoint_);
}

Glib::RefPtr<Gdk::Pixbuf> ScreenRegionView::captureBackgroundImage(const Rect& rect) const {
    // Without a picture there is nothing to cut, and the answer is null.
    if (!picture_) return {};
    // The picture is at the monitor's scale, so its pixel size can differ from the logical frame;
    // pictureArea maps the rectangle into that pixel space.
    const auto area = RegionGeometry::pictureArea(rect, geometry_.monitors(), screen_,
                                                  picture_->get_width(), picture_->get_height());
    if (!area) {
        HXLog("the selection has no pixels on the screen's picture");
        return {};
    }
    // A copy, so the image does not keep the whole picture alive.
    return Gdk::Pixbuf::create_subpixbuf(picture_, static_cast<int>(area->x),
                                         static_cast<int>(area->y), static_cast<int>(area->width),
                                         static_cast<int>(area->height))
        ->copy();
}

void ScreenRegionView::drawRect(const Cairo::RefPtr<Cairo::Context>& cr) const {
    cr->save();
    if (picture_) {
        // The picture is painted at logical size: at scale 2 a 3840 x 2160 picture covers a 1920 x
        // 1080 view. Scales below 1 count as 1.
        const double scale = std::max(1, screen_.scale);
        cr->save();
        cr->scale(1.0 / scale, 1.0 / scale);
        Gdk::Cairo::set_source_pixbuf(cr, picture_, 0, 0);
        cr->paint();
        cr->restore();
    }
    // From here in the view's coordinates: origin at the bottom left, y upwards.
    cr->translate(0, frame_.height);
    cr->scale(1, -1);
    const Rect s = RegionGeometry::selectionRect(startPoint_, endPoint_);
    // With the even-odd rule the selection, inside the full-view rectangle, is covered twice and
    // left unfilled while the rest dims at half black; equal start and end points give an empty
    // selection and dim the whole view.
    cr->rectangle(0, 0, frame_.width, frame_.height);
    cr->rectangle(s.x, s.y, s.width, s.height);
    cr->set_fill_rule(Cairo::FILL_RULE_EVEN_ODD);
    cr->set_source_rgba(0, 0, 0, 0.5);
    cr->fill();
    // fill consumed the path, so the selection is added again for the 1-pixel red frame.
    cr->rectangle(s.x, s.y, s.width, s.height);
    cr->set_source_rgb(1, 0, 0);
    cr->set_line_width(1.0);
    cr->stroke();
    // The outer save and restore hand the context back as it was given.
    cr->restore();
}

}  // namespace mivora

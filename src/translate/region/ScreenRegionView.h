#pragma once

#include <cairomm/context.h>
#include <gdkmm/pixbuf.h>

#include <functional>
#include <memory>

#include "core/ui/PZEventMonitor.h"
#include "platform/ScreenGeometry.h"

namespace mivora {

// The selection view that fills the region overlay. It follows the left button through a local
// event monitor (a press on the view's own surface and the drag and release after it; presses
// elsewhere, on the toolbar or another window of ours, are GTK's alone), draws the monitor's
// picture dimmed with the selection clear and framed, and at mouse-up cuts the selected area
// out of that picture. A see-through window would need a compositing manager, which many X11
// sessions (and Xvfb) lack, so the view paints the picture the selector took before it showed
// the overlay: the overlay looks and captures the same everywhere, and neither the dimming nor
// the frame ever lands in a capture.
// Points are in the view's coordinates (bottom left, y upwards) and global ones in
// ScreenGeometry's bottom-left system; see RegionGeometry. Main loop only.
class ScreenRegionView {
  public:
    using Point = ScreenGeometry::Point;
    using Rect = ScreenGeometry::Rect;
    // The captured image (null when the area has no pixels on the picture) and the view's own
    // start and end points.
    using Completion = std::function<void(Glib::RefPtr<Gdk::Pixbuf> image, Point start, Point end)>;

    static constexpr uint64_t kMouseMask = 70;  // left down, left up, left dragged

    // needsDisplay asks the window to draw the view again; surface answers the window the view
    // is drawn on (null before it exists). The event monitor runs from here until
    // removeMonitor() or the view's end.
    ScreenRegionView(const Rect& frame, InputMonitor& input, ScreenGeometry& geometry,
                     std::function<void()> needsDisplay, std::function<GdkWindow*()> surface);
    ~ScreenRegionView();
    ScreenRegionView(const ScreenRegionView&) = delete;
    ScreenRegionView& operator=(const ScreenRegionView&) = delete;

    void removeMonitor();
    bool monitoring() const { return monitor_ && monitor_->localMonitor(); }

    // The monitor the overlay covers and its picture at the monitor's scale (may be null).
    void setScreen(const ScreenGeometry::Monitor& monitor, Glib::RefPtr<Gdk::Pixbuf> picture);
    const ScreenGeometry::Monitor& screen() const { return screen_; }
    const Glib::RefPtr<Gdk::Pixbuf>& picture() const { return picture_; }
    void setFrame(const Rect& frame) { frame_ = frame; }
    const Rect& frame() const { return frame_; }

    // On mouse-up, with the pointer (GDK) where it was released.
    void calculateScreenshotSize(Point pointer);
    // The part of the picture under a capture rectangle (capture coordinates, RegionGeometry);
    // null when nothing of it has pixels there.
    Glib::RefPtr<Gdk::Pixbuf> captureBackgroundImage(const Rect& rect) const;
    // Paints the view on a context whose origin is the view's top left, in logical pixels.
    void drawRect(const Cairo::RefPtr<Cairo::Context>& cr) const;

    void setCompletion(Completion completion) { completion_ = std::move(completion); }
    Point startPoint() const { return startPoint_; }
    Point endPoint() const { return endPoint_; }
    Point recStartPoint() const { return recStartPoint_; }
    Point recEndPoint() const { return recEndPoint_; }

  private:
    void createConfig();
    void handle(const PZEvent& event);

    InputMonitor& input_;
    ScreenGeometry& geometry_;
    std::function<void()> needsDisplay_;
    std::function<GdkWindow*()> surface_;
    std::unique_ptr<PZEventMonitor> monitor_;
    Completion completion_;
    Rect frame_;
    ScreenGeometry::Monitor screen_;
    Glib::RefPtr<Gdk::Pixbuf> picture_;
    Point startPoint_, endPoint_, recStartPoint_, recEndPoint_;
    bool pressed_ = false;  // the left button went down on the surface and is still held
};

}  // namespace mivora

/*
 * Implements one capture window's controller. Mouse events turn GDK points into rounded global
 * points, recompute the selection and the magnifier, and ask the window to redraw; mouse-up crops
 * the frozen picture and hands the result to the end callback. draw paints the picture, the tinted
 * selection with its border and then the focus view, all in the window's top-left points. The
 * static crop and sample do the pixel work on rectangles from SnipGeometry.
 */
#include "translate/snip/SnipViewController.h"

#include <gdkmm/general.h>

#include <algorithm>

#include "core/Log.h"
#include "core/ui/ColorHex.h"
#include "translate/snip/SnipGeometry.h"
#include "translate/snip/SnipWindow.h"

namespace mivora {

namespace {

// Both callers pass integral rectangles that lie within the picture.
Glib::RefPtr<Gdk::Pixbuf> cut(const Glib::RefPtr<Gdk::Pixbuf>& picture,
                              const ScreenGeometry::Rect& r) {
    // A copy, so the piece does not keep the whole picture alive.
    return Gdk::Pixbuf::create_subpixbuf(picture, static_cast<int>(r.x), static_cast<int>(r.y),
                                         static_cast<int>(r.width), static_cast<int>(r.height))
        ->copy();
}

// Used only for log lines; "(null)" when no window is attached.
std::string windowText(const SnipWindow* window) {
    return window ? window->description() : std::string("(null)");
}

}  // namespace

// Stays hidden until showAndUpdateFocusView.
SnipViewController::SnipViewController() {
    focusView_.hidden = true;
    focusView_.frame = {0, 0, SnipGeometry::kFocusWidth, SnipGeometry::kFocusHeight};
}

void SnipViewController::setScreen(const ScreenGeometry::Monitor& screen,
                                   std::vector<ScreenGeometry::Monitor> monitors) {
    screen_ = screen;
    // Kept so global() and windowFrame() convert against the same monitor list.
    monitors_ = std::move(monitors);
}

SnipViewController::Point SnipViewController::global(Point gdk) const {
    return SnipGeometry::toGlobal(gdk, monitors_);
}

SnipViewController::Rect SnipViewController::windowFrame() const {
    ScreenGeometry::Monitor covered = screen_;
    // When a window is attached, its own frame replaces the monitor's.
    if (window_) covered.frame = window_->frame();
    return SnipGeometry::globalFrame(covered, monitors_);
}

void SnipViewController::needsDisplay() const {
    // Without a window, state still changes but nothing is redrawn.
    if (window_) window_->setNeedsDisplay();
}

void SnipViewController::updateRectFrame() {
    targetRect_ = SnipGeometry::targetRect(startPoint_, endPoint_, windowFrame());
    needsDisplay();
}

void SnipViewController::updateFocusFrame(Point pointer) {
    if (focusView_.hidden) return;
    // The pointer is converted to global here; focus() wants both pointer and frame in global
    // coordinates.
    const auto focus = SnipGeometry::focus(global(pointer), windowFrame());
    focusView_.frame = focus.frame;
    focusView_.locationTextField =
        fmt::format("坐标: ({:.0f}, {:.0f})", focus.position.x, focus.position.y);
    focusView_.sizeTextFiled =
        isStart_ ? fmt::format("尺寸: ({:.0f}, {:.0f})", targetRect_.width, targetRect_.height)
                 : std::string("尺寸: (0, 0)");
    // A new sample image is cut on every update, at the monitor's scale.
    focusView_.imageView = sample(image_, focus.m, screen_.scale);
    needsDisplay();
}

void SnipViewController::showAndUpdateFocusView(Point pointer) {
    // Unhidden first, since updateFocusFrame does nothing while hidden.
    focusView_.hidden = false;
    updateFocusFrame(pointer);
}

void SnipViewController::hiddenFocusView() {
    // Already hidden: skips a needless redraw.
    if (focusView_.hidden) return;
    focusView_.hidden = true;
    needsDisplay();
}

void SnipViewController::mouseDown(Point pointer) {
    HXLog("鼠标按下 {}", windowText(window_));
    isStart_ = true;
    startPoint_ = SnipGeometry::rounded(global(pointer));
    if (startBlock_) startBlock_();
}

void SnipViewController::mouseDragged(Point pointer) {
    // Drags with no mouse-down on this window are ignored.
    if (!isStart_) return;
    endPoint_ = SnipGeometry::rounded(global(pointer));
    updateRectFrame();
    updateFocusFrame(pointer);
}

void SnipViewController::mouseUp(Point) {
    HXLog("鼠标起来 {}", windowText(window_));
    // isStart_ is cleared before the callback so nothing here depends on state after it runs.
    if (!isStart_) return;
    isStart_ = false;
    // The callback ends the session, which may destroy this object: it is called last, from a
    // copy.
    const EndBlock end = endBlock_;
    // Example: a drag from x 10 to x 13 gives a width of 4, below the minimum of 5, so the
    // callback gets no image.
    if (SnipGeometry::tooSmall(targetRect_)) {
        if (end) end(Glib::RefPtr<Gdk::Pixbuf>());
        return;
    }
    // May still be null, with no picture or no pixels under the selection; the callback runs
    // either way.
    auto image = crop(image_, targetRect_, screen_.scale);
    if (end) end(std::move(image));
}

Glib::RefPtr<Gdk::Pixbuf> SnipViewController::crop(const Glib::RefPtr<Gdk::Pixbuf>& picture,
                                                   const Rect& targetRect, int scale) {
    if (!picture) return {};
    const auto area = SnipGeometry::selectionCrop(targetRect, scale, picture->get_width(),
                                                  picture->get_height());
    if (!area) return {};
    return cut(picture, *area);
}

Glib::RefPtr<Gdk::Pixbuf> SnipViewController::sample(const Glib::RefPtr<Gdk::Pixbuf>& picture,
                                                     Point m, int scale) {
    if (!picture) return {};
    const auto s = SnipGeometry::sample(m, scale, picture->get_width(), picture->get_height());
    if (s.whole) return cut(picture, s.crop);
    // Off the picture's edge: a canvas of the full sample size, with the part that lies on the
    // picture copied to its offset.
    auto image = Gdk::Pixbuf::create(Gdk::COLORSPACE_RGB, picture->get_has_alpha(), 8, s.width,
                                     s.height);
    // Pixbuf fill takes RGBA, so with alpha this is opaque black; without alpha it is black.
    image->fill(picture->get_has_alpha() ? 0x000000ff : 0x00000000);
    // An empty crop leaves the whole sample black.
    if (s.crop.width > 0 && s.crop.height > 0)
        picture->copy_area(static_cast<int>(s.crop.x), static_cast<int>(s.crop.y),
                           static_cast<int>(s.crop.width), static_cast<int>(s.crop.height), image,
                           static_cast<int>(s.at.x), static_cast<int>(s.at.y));
    return image;
}

void SnipViewController::draw(const Cairo::RefPtr<Cairo::Context>& cr) const {
    // The monitor's height in points, used to flip the selection and the magnifier into top-left
    // coordinates.
    const double height = screen_.frame.height;
    cr->save();
    cr->set_source_rgb(0, 0, 0);
    // Black shows where there is no picture.
    cr->paint();
    if (image_) {
        // One pixel of the picture on one device pixel of the window.
        const double scale = std::max(1, screen_.scale);
        cr->save();
        // Example: at scale 2, a picture 2880 pixels wide covers 1440 points.
        cr->scale(1.0 / scale, 1.0 / scale);
        Gdk::Cairo::set_source_pixbuf(cr, image_, 0, 0);
        cairo_pattern_set_filter(cr->get_source()->cobj(), CAIRO_FILTER_NEAREST);
        cr->paint();
        cr->restore();
    }
    if (targetRect_.width > 0 && targetRect_.height > 0) {
        const auto r = SnipGeometry::windowToTopLeft(targetRect_, height);
        const auto blue = hex::pz_colorWithHexString(SnipFocusView::kColor);
        cr->rectangle(r.x, r.y, r.width, r.height);
        cr->set_source_rgba(blue.red, blue.green, blue.blue, 0.2);
        cr->fill();
        // The 1-point border lies inside the selection's frame.
        cr->rectangle(r.x + 0.5, r.y + 0.5, r.width - 1, r.height - 1);
        cr->set_source_rgb(blue.red, blue.green, blue.blue);
        cr->set_line_width(1);
        cr->stroke();
    }
    // Drawn last, so the magnifier lies over the selection.
    focusView_.draw(cr, height);
    cr->restore();
}

}  // namespace mivora

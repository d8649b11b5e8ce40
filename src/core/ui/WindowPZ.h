/*
 * Declares the window frame accessors. Every getter builds a FrameRect from frameOf. Every setter
 * reads the frame, edits one property and writes it back through setFrame, which moves and resizes
 * the window. setFrame keeps the requested geometry on the window until the next configure event,
 * and frameOf answers it, so setters called one after another each see the previous one's result.
 * Sizes below one pixel are written as one.
 */
#pragma once

#include <gtkmm/window.h>

#include "core/ui/FrameRect.h"

// A window's frame by name, in screen coordinates whose y grows upwards from the bottom of the
// primary monitor (GTK's own origin is the top left). Writing moves and resizes the window.
namespace mivora::pz {

// x is GTK's x. y is the distance from the monitor's bottom to the window's bottom edge. For
// example, a 300 pixel high window at GTK y 100 on a 1080 pixel monitor starting at 0 has y 680.
FrameRect frameOf(const Gtk::Window& window);
// Values are rounded to whole pixels, so a frame read back after a write may differ from the
// written one by up to half a pixel.
void setFrame(Gtk::Window& window, const FrameRect& frame);

// The whole frame is written even when one field changes, so setX also issues the current size
// again.
template <class F>
void change(Gtk::Window& window, F&& edit) {
    FrameRect f = frameOf(window);
    edit(f);
    setFrame(window, f);
}

// Each getter calls frameOf anew, so reading x and then y queries the window twice.
inline double x(const Gtk::Window& v) {
    return frameOf(v).x();
}
inline void setX(Gtk::Window& v, double value) {
    change(v, [&](FrameRect& f) { f.setX(value); });
}
inline double y(const Gtk::Window& v) {
    return frameOf(v).y();
}
inline void setY(Gtk::Window& v, double value) {
    change(v, [&](FrameRect& f) { f.setY(value); });
}
inline double width(const Gtk::Window& v) {
    return frameOf(v).width();
}
inline void setWidth(Gtk::Window& v, double value) {
    change(v, [&](FrameRect& f) { f.setWidth(value); });
}
inline double height(const Gtk::Window& v) {
    return frameOf(v).height();
}
inline void setHeight(Gtk::Window& v, double value) {
    change(v, [&](FrameRect& f) { f.setHeight(value); });
}
inline double top(const Gtk::Window& v) {
    return frameOf(v).top();
}
inline void setTop(Gtk::Window& v, double value) {
    change(v, [&](FrameRect& f) { f.setTop(value); });
}
inline double left(const Gtk::Window& v) {
    return frameOf(v).left();
}
inline void setLeft(Gtk::Window& v, double value) {
    change(v, [&](FrameRect& f) { f.setLeft(value); });
}
inline double bottom(const Gtk::Window& v) {
    return frameOf(v).bottom();
}
inline void setBottom(Gtk::Window& v, double value) {
    change(v, [&](FrameRect& f) { f.setBottom(value); });
}
inline double right(const Gtk::Window& v) {
    return frameOf(v).right();
}
inline void setRight(Gtk::Window& v, double value) {
    change(v, [&](FrameRect& f) { f.setRight(value); });
}
inline double centerX(const Gtk::Window& v) {
    return frameOf(v).centerX();
}
inline void setCenterX(Gtk::Window& v, double value) {
    change(v, [&](FrameRect& f) { f.setCenterX(value); });
}
inline double centerY(const Gtk::Window& v) {
    return frameOf(v).centerY();
}
inline void setCenterY(Gtk::Window& v, double value) {
    change(v, [&](FrameRect& f) { f.setCenterY(value); });
}
inline FramePoint origin(const Gtk::Window& v) {
    return frameOf(v).origin();
}
inline void setOrigin(Gtk::Window& v, FramePoint value) {
    change(v, [&](FrameRect& f) { f.setOrigin(value); });
}
inline FrameSize size(const Gtk::Window& v) {
    return frameOf(v).size();
}
inline void setSize(Gtk::Window& v, FrameSize value) {
    change(v, [&](FrameRect& f) { f.setSize(value); });
}
// Named centerPoint here, unlike center in the widget helpers, though it reads the same FrameRect
// center.
inline FramePoint centerPoint(const Gtk::Window& v) {
    return frameOf(v).center();
}
inline void setCenterPoint(Gtk::Window& v, FramePoint value) {
    change(v, [&](FrameRect& f) { f.setCenter(value); });
}
inline FramePoint topLeft(const Gtk::Window& v) {
    return frameOf(v).topLeft();
}
inline void setTopLeft(Gtk::Window& v, FramePoint value) {
    change(v, [&](FrameRect& f) { f.setTopLeft(value); });
}
inline FramePoint leftBottom(const Gtk::Window& v) {
    return frameOf(v).leftBottom();
}
inline void setLeftBottom(Gtk::Window& v, FramePoint value) {
    change(v, [&](FrameRect& f) { f.setLeftBottom(value); });
}
inline FramePoint bottomRight(const Gtk::Window& v) {
    return frameOf(v).bottomRight();
}
inline void setBottomRight(Gtk::Window& v, FramePoint value) {
    change(v, [&](FrameRect& f) { f.setBottomRight(value); });
}
inline FramePoint topRight(const Gtk::Window& v) {
    return frameOf(v).topRight();
}
inline void setTopRight(Gtk::Window& v, FramePoint value) {
    change(v, [&](FrameRect& f) { f.setTopRight(value); });
}

}  // namespace mivora::pz

#pragma once

#include <gtkmm/widget.h>

#include "core/ui/FrameRect.h"

// A widget's frame by name. The frame is the widget's place in its parent: a widget in a
// Gtk::Fixed can be moved and sized; elsewhere only its size request can be changed and the
// position stays where the parent puts it. GTK's y grows downwards, so every widget is flipped.
// Positions and sizes are whole pixels in GTK; values are rounded when written.
namespace mivora::frame {

bool isFlipped(const Gtk::Widget& view);
FrameRect frameOf(const Gtk::Widget& view);
// Writes only what differs from the current frame, so moving a widget does not pin its size.
void setFrame(Gtk::Widget& view, const FrameRect& frame);

template <class F>
void change(Gtk::Widget& view, F&& edit) {
    FrameRect f = frameOf(view);
    edit(f);
    setFrame(view, f);
}

inline double x(const Gtk::Widget& v) {
    return frameOf(v).x();
}
inline void setX(Gtk::Widget& v, double value) {
    change(v, [&](FrameRect& f) { f.setX(value); });
}
inline double y(const Gtk::Widget& v) {
    return frameOf(v).y();
}
inline void setY(Gtk::Widget& v, double value) {
    change(v, [&](FrameRect& f) { f.setY(value); });
}
inline double width(const Gtk::Widget& v) {
    return frameOf(v).width();
}
inline void setWidth(Gtk::Widget& v, double value) {
    change(v, [&](FrameRect& f) { f.setWidth(value); });
}
inline double height(const Gtk::Widget& v) {
    return frameOf(v).height();
}
inline void setHeight(Gtk::Widget& v, double value) {
    change(v, [&](FrameRect& f) { f.setHeight(value); });
}
inline double top(const Gtk::Widget& v) {
    return frameOf(v).top();
}
inline void setTop(Gtk::Widget& v, double value) {
    change(v, [&](FrameRect& f) { f.setTop(value); });
}
inline double left(const Gtk::Widget& v) {
    return frameOf(v).left();
}
inline void setLeft(Gtk::Widget& v, double value) {
    change(v, [&](FrameRect& f) { f.setLeft(value); });
}
inline double bottom(const Gtk::Widget& v) {
    return frameOf(v).bottom();
}
inline void setBottom(Gtk::Widget& v, double value) {
    change(v, [&](FrameRect& f) { f.setBottom(value); });
}
inline double right(const Gtk::Widget& v) {
    return frameOf(v).right();
}
inline void setRight(Gtk::Widget& v, double value) {
    change(v, [&](FrameRect& f) { f.setRight(value); });
}
inline double centerX(const Gtk::Widget& v) {
    return frameOf(v).centerX();
}
inline void setCenterX(Gtk::Widget& v, double value) {
    change(v, [&](FrameRect& f) { f.setCenterX(value); });
}
inline double centerY(const Gtk::Widget& v) {
    return frameOf(v).centerY();
}
inline void setCenterY(Gtk::Widget& v, double value) {
    change(v, [&](FrameRect& f) { f.setCenterY(value); });
}
inline FramePoint origin(const Gtk::Widget& v) {
    return frameOf(v).origin();
}
inline void setOrigin(Gtk::Widget& v, FramePoint value) {
    change(v, [&](FrameRect& f) { f.setOrigin(value); });
}
inline FrameSize size(const Gtk::Widget& v) {
    return frameOf(v).size();
}
inline void setSize(Gtk::Widget& v, FrameSize value) {
    change(v, [&](FrameRect& f) { f.setSize(value); });
}
inline FramePoint center(const Gtk::Widget& v) {
    return frameOf(v).center();
}
inline void setCenter(Gtk::Widget& v, FramePoint value) {
    change(v, [&](FrameRect& f) { f.setCenter(value); });
}
inline FramePoint topLeft(const Gtk::Widget& v) {
    return frameOf(v).topLeft();
}
inline void setTopLeft(Gtk::Widget& v, FramePoint value) {
    change(v, [&](FrameRect& f) { f.setTopLeft(value); });
}
inline FramePoint leftBottom(const Gtk::Widget& v) {
    return frameOf(v).leftBottom();
}
inline void setLeftBottom(Gtk::Widget& v, FramePoint value) {
    change(v, [&](FrameRect& f) { f.setLeftBottom(value); });
}
inline FramePoint bottomRight(const Gtk::Widget& v) {
    return frameOf(v).bottomRight();
}
inline void setBottomRight(Gtk::Widget& v, FramePoint value) {
    change(v, [&](FrameRect& f) { f.setBottomRight(value); });
}
inline FramePoint topRight(const Gtk::Widget& v) {
    return frameOf(v).topRight();
}
inline void setTopRight(Gtk::Widget& v, FramePoint value) {
    change(v, [&](FrameRect& f) { f.setTopRight(value); });
}
inline double minX(const Gtk::Widget& v) {
    return frameOf(v).minX();
}
inline double midY(const Gtk::Widget& v) {
    return frameOf(v).midY();
}

}  // namespace mivora::frame

#pragma once

#include <cairomm/context.h>
#include <gdkmm/pixbuf.h>

#include <functional>
#include <vector>

#include "platform/ScreenGeometry.h"
#include "translate/snip/SnipFocusView.h"

namespace mivora {

class SnipWindow;

// What one capture window shows and does: the monitor's frozen picture, the selection dragged
// over it and the magnifier; at mouse-up the selected pixels are cut out of the picture and
// handed to the end callback (no image when the selection is too small). Pointer positions
// come in GDK coordinates and are kept, rounded, in the global ones of SnipGeometry. Main loop
// only.
class SnipViewController {
  public:
    using Point = ScreenGeometry::Point;
    using Rect = ScreenGeometry::Rect;
    using StartBlock = std::function<void()>;
    using EndBlock = std::function<void(Glib::RefPtr<Gdk::Pixbuf> image)>;

    SnipViewController();
    SnipViewController(const SnipViewController&) = delete;
    SnipViewController& operator=(const SnipViewController&) = delete;

    // The monitor it covers, with the whole list its global coordinates come from.
    void setScreen(const ScreenGeometry::Monitor& screen,
                   std::vector<ScreenGeometry::Monitor> monitors);
    const ScreenGeometry::Monitor& screen() const { return screen_; }
    void setWindow(SnipWindow* window) { window_ = window; }
    SnipWindow* window() const { return window_; }
    // The monitor's picture at its scale; null draws black and crops nothing.
    void setImage(Glib::RefPtr<Gdk::Pixbuf> image) { image_ = std::move(image); }
    const Glib::RefPtr<Gdk::Pixbuf>& image() const { return image_; }
    void setStartBlock(StartBlock block) { startBlock_ = std::move(block); }
    void setEndBlock(EndBlock block) { endBlock_ = std::move(block); }

    bool isStart() const { return isStart_; }
    Point startPoint() const { return startPoint_; }
    Point endPoint() const { return endPoint_; }
    // The selection, and the selection view's frame, in the window's coordinates.
    const Rect& targetRect() const { return targetRect_; }
    const SnipFocusView& focusView() const { return focusView_; }

    void updateRectFrame();
    // The magnifier for the pointer (GDK); nothing while it is hidden.
    void updateFocusFrame(Point pointer);
    void showAndUpdateFocusView(Point pointer);
    void hiddenFocusView();

    // The left button's events, with the pointer (GDK). The end callback may destroy this view
    // controller: mouseUp touches nothing after calling it.
    void mouseDown(Point pointer);
    void mouseDragged(Point pointer);
    void mouseUp(Point pointer);

    // Paints the window: the picture pixel for pixel at the monitor's scale, the selection, the
    // magnifier. The context is the window's, in points from its top left.
    void draw(const Cairo::RefPtr<Cairo::Context>& cr) const;

    // The selection's pixels; null when none lie on the picture.
    static Glib::RefPtr<Gdk::Pixbuf> crop(const Glib::RefPtr<Gdk::Pixbuf>& picture,
                                          const Rect& targetRect, int scale);
    // The magnifier's sample around m (window coordinates): the square's pixels, black where
    // it reaches past the picture. Null without a picture.
    static Glib::RefPtr<Gdk::Pixbuf> sample(const Glib::RefPtr<Gdk::Pixbuf>& picture, Point m,
                                            int scale);

  private:
    Point global(Point gdk) const;
    Rect windowFrame() const;  // global
    void needsDisplay() const;

    ScreenGeometry::Monitor screen_;
    std::vector<ScreenGeometry::Monitor> monitors_;
    SnipWindow* window_ = nullptr;
    Glib::RefPtr<Gdk::Pixbuf> image_;
    StartBlock startBlock_;
    EndBlock endBlock_;
    bool isStart_ = false;
    Point startPoint_, endPoint_;
    Rect targetRect_;
    SnipFocusView focusView_;
};

}  // namespace mivora

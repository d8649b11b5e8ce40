#pragma once

#include "translate/snip/SnipWindow.h"

typedef struct _GtkWidget GtkWidget;

namespace mivora {

// The capture window on the desktop: an undecorated popup over one monitor with one drawing
// area. Main and key is a seat grab (pointer and keyboard, owner events off) on it, so Escape
// arrives without a window manager and a drag begun here reports its motion and release here
// also over another monitor. Only one window holds the grab; taking it moves it.
class GtkSnipWindow : public SnipWindow {
  public:
    GtkSnipWindow();
    ~GtkSnipWindow() override;
    GtkSnipWindow(const GtkSnipWindow&) = delete;
    GtkSnipWindow& operator=(const GtkSnipWindow&) = delete;

    void setFrame(const ScreenGeometry::Rect& frame) override;
    ScreenGeometry::Rect frame() const override { return frame_; }
    void setContentViewController(SnipViewController* controller) override;
    void setNeedsDisplay() override;
    void orderFront() override;
    void makeKeyAndOrderFront() override;
    bool isMainAndKey() const override;
    void close() override;
    bool isVisible() const override;

    GtkWidget* widget() const { return window_; }

  private:
    void grab();
    void released();
    static int onButton(GtkWidget*, void* event, void* self);
    static int onMotion(GtkWidget*, void* event, void* self);
    static int onKey(GtkWidget*, void* event, void* self);
    static int onMap(GtkWidget*, void* event, void* self);
    static int onGrabBroken(GtkWidget*, void* event, void* self);
    static int onDraw(GtkWidget*, void* cr, void* self);

    GtkWidget* window_ = nullptr;
    GtkWidget* area_ = nullptr;
    ScreenGeometry::Rect frame_;
    SnipViewController* controller_ = nullptr;
    bool wantsGrab_ = false;  // main and key asked for; taken once the window is viewable
};

}  // namespace mivora

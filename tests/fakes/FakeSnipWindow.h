#pragma once

#include <memory>
#include <vector>

#include "translate/snip/SnipViewController.h"
#include "translate/snip/SnipWindow.h"

namespace mivora::test {

// Capture windows that record what they were told, sharing one seat: the window holding the
// grab is main and key. The test plays the user through press, drag, release and key.
class FakeSnipWindow : public SnipWindow {
  public:
    struct Seat {
        FakeSnipWindow* holder = nullptr;
        bool refuse = false;  // grabs fail, as when another program holds the seat
        int grabs = 0;        // grabs asked for
        std::vector<FakeSnipWindow*> windows;  // alive ones, in the order made
    };

    explicit FakeSnipWindow(std::shared_ptr<Seat> seat) : seat_(std::move(seat)) {
        seat_->windows.push_back(this);
    }
    ~FakeSnipWindow() override {
        if (seat_->holder == this) seat_->holder = nullptr;
        std::erase(seat_->windows, this);
    }

    void setFrame(const ScreenGeometry::Rect& f) override { frame_ = f; }
    ScreenGeometry::Rect frame() const override { return frame_; }
    void setContentViewController(SnipViewController* c) override { controller = c; }
    void setNeedsDisplay() override { ++redraws; }
    void orderFront() override { visible = true; }
    void makeKeyAndOrderFront() override {
        visible = true;
        ++seat_->grabs;
        if (!seat_->refuse) seat_->holder = this;
    }
    bool isMainAndKey() const override { return seat_->holder == this; }
    void close() override {
        visible = false;
        closed = true;
        if (seat_->holder == this) seat_->holder = nullptr;
    }
    bool isVisible() const override { return visible; }

    // The user's left button and keys; each may end the session and destroy this window.
    void press(ScreenGeometry::Point p) {
        if (auto* c = controller) c->mouseDown(p);
    }
    void drag(ScreenGeometry::Point p) {
        if (auto* c = controller) c->mouseDragged(p);
    }
    void release(ScreenGeometry::Point p) {
        if (auto* c = controller) c->mouseUp(p);
    }
    void key(uint32_t keysym) { keyDown(keysym); }

    SnipViewController* controller = nullptr;
    bool visible = false;
    bool closed = false;
    int redraws = 0;

  private:
    std::shared_ptr<Seat> seat_;
    ScreenGeometry::Rect frame_;
};

}  // namespace mivora::test

#pragma once

#include <cstdint>
#include <string>

#include "platform/ScreenGeometry.h"

namespace mivora {

class Snip;
class SnipViewController;

// A capture window of the snip session: borderless, over one whole monitor and above every
// other window, drawing its view controller and handing it the left button's events. "Main and
// key" is a grab of the seat's pointer and keyboard on it: what the user does anywhere then
// reaches this window, also without a window manager. The GTK window on the desktop, a fake in
// tests. Main loop only.
class SnipWindow {
  public:
    static constexpr uint32_t kEscape = 0xff1b;  // the keysym

    virtual ~SnipWindow() = default;

    // The monitor's frame, in GDK coordinates.
    virtual void setFrame(const ScreenGeometry::Rect& frame) = 0;
    virtual ScreenGeometry::Rect frame() const = 0;
    // What the window draws and hands its mouse events to; null for none. Not owned.
    virtual void setContentViewController(SnipViewController* controller) = 0;
    virtual void setNeedsDisplay() = 0;
    virtual void orderFront() = 0;
    // Shows the window and asks for the grab, taken as soon as the window is viewable. A grab
    // refused is logged and leaves the window not main and key; asking again tries again.
    virtual void makeKeyAndOrderFront() = 0;
    virtual bool isMainAndKey() const = 0;
    // Hides the window and gives up the grab it holds.
    virtual void close() = 0;
    virtual bool isVisible() const = 0;

    // The session that Escape stops.
    void setSession(Snip* session) { session_ = session; }
    // Escape stops the session, which may destroy this window before the call returns; every
    // other key is left alone. Answers whether the key was taken.
    bool keyDown(uint32_t keysym);
    // "<SnipWindow: address>", for the log.
    std::string description() const;

  private:
    Snip* session_ = nullptr;
};

}  // namespace mivora

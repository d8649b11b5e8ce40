#pragma once

#include <gdkmm/pixbuf.h>

#include <functional>
#include <memory>
#include <vector>

#include "platform/ScreenGeometry.h"
#include "translate/snip/SnipViewController.h"
#include "translate/snip/SnipWindow.h"

namespace mivora {

class ScreenCapture;
class Snip;

// One monitor of the snip session: its picture, and the capture window over it with the
// selection's view controller. Made by the session as a shared object, so that a callback can
// keep it alive while the session it ends drops it. Main loop only.
class SnipWindowController : public std::enable_shared_from_this<SnipWindowController> {
  public:
    using StartBlock = std::function<void(SnipWindowController&)>;
    using EndBlock = std::function<void(SnipWindowController&, Glib::RefPtr<Gdk::Pixbuf> image)>;
    using MakeWindow = std::function<std::unique_ptr<SnipWindow>()>;

    // Escape in the window stops session.
    SnipWindowController(ScreenCapture& capture, MakeWindow makeWindow, Snip* session);
    ~SnipWindowController();
    SnipWindowController(const SnipWindowController&) = delete;
    SnipWindowController& operator=(const SnipWindowController&) = delete;

    // The monitor's picture at its scale, one unit of its size one pixel; null when the screen
    // could not be read.
    static Glib::RefPtr<Gdk::Pixbuf> screenshot(const ScreenGeometry::Monitor& screen,
                                                const std::vector<ScreenGeometry::Monitor>& all,
                                                ScreenCapture& capture);
    // Shows the capture window over the monitor with its picture, taken now unless given.
    void captureWithScreen(const ScreenGeometry::Monitor& screen,
                           const std::vector<ScreenGeometry::Monitor>& all,
                           Glib::RefPtr<Gdk::Pixbuf> picture = {});
    // Null before captureWithScreen.
    SnipViewController* snipViewController() const { return viewController_.get(); }
    SnipWindow* window() const { return window_.get(); }
    // Hides the window and gives up its grab; the objects stay until this one goes.
    void close();

    void setStartBlock(StartBlock block) { startBlock_ = std::move(block); }
    void setEndBlock(EndBlock block) { endBlock_ = std::move(block); }
    const StartBlock& startBlock() const { return startBlock_; }
    const EndBlock& endBlock() const { return endBlock_; }

  private:
    ScreenCapture& capture_;
    MakeWindow makeWindow_;
    Snip* session_;
    StartBlock startBlock_;
    EndBlock endBlock_;
    std::unique_ptr<SnipViewController> viewController_;
    std::unique_ptr<SnipWindow> window_;
};

}  // namespace mivora

#pragma once

#include <gdkmm/pixbuf.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/ui/PZEventMonitor.h"
#include "platform/DesktopEvents.h"
#include "translate/snip/SnipWindowController.h"

namespace mivora {

class ScreenCapture;
class ScreenGeometry;

// The one snip session of the process: every monitor is captured and covered by a capture
// window showing its frozen picture; the user drags a rectangle on one of them and the session
// hands the cut-out image, or none, to its completion. Escape, a right click anywhere, another
// desktop or a change of the monitors end it with no image. Translation features read
// isSnapshotting and stand aside while it runs. Main loop only; the shared one is never
// destroyed.
class Snip {
  public:
    // Gets the image, or null when the session ended without one.
    using Completion = std::function<void(Glib::RefPtr<Gdk::Pixbuf> image)>;
    struct Collaborators {
        InputMonitor& input;
        ScreenGeometry& geometry;
        ScreenCapture& capture;
        DesktopEvents& desktop;
        SnipWindowController::MakeWindow makeWindow;
        // Sends what the closed windows asked of the display out before the completion runs.
        std::function<void()> flush;
    };

    static constexpr uint64_t kMouseMovedMask = 32;
    static constexpr uint64_t kRightMouseDownMask = 8;

    // The process's session on the desktop.
    static Snip& shared();
    explicit Snip(Collaborators collaborators);
    ~Snip();
    Snip(const Snip&) = delete;
    Snip& operator=(const Snip&) = delete;

    bool isSnapshotting() const { return isSnapshotting_; }
    // Written by the session as it starts and stops; tests of the readers set it too.
    void setSnapshotting(bool on) { isSnapshotting_ = on; }

    // Starts a session. While one runs, a completion given replaces the stored one, which is
    // then called once with no image, so its caller never waits forever; an empty one changes
    // nothing.
    void startWithCompletion(Completion completion);
    void stopWithImage(Glib::RefPtr<Gdk::Pixbuf> image);
    // Ends a running session with no image; nothing while idle.
    void stop();
    // Picks the capture window under the pointer as the current one. The event is not read.
    void mouseMoved(const PZEvent* event);
    void screenChanged(const std::string& notification);

    std::vector<std::shared_ptr<SnipWindowController>>& windowControllers() {
        return windowControllers_;
    }
    // Made on first use.
    PZEventMonitor& mouseMoveMonitor();
    PZEventMonitor& rightMouseDownMonitor();
    // Null when none is current.
    SnipWindowController* currentMainWindowController() const {
        return currentMainWindowController_.lock().get();
    }
    const Completion& completion() const { return completion_; }

  private:
    static bool holds(const SnipWindowController& controller, ScreenGeometry::Point pointer);
    static void showFocus(SnipWindowController& controller, ScreenGeometry::Point pointer);

    Collaborators c_;
    bool isSnapshotting_ = false;
    std::vector<std::shared_ptr<SnipWindowController>> windowControllers_;
    Completion completion_;
    std::unique_ptr<PZEventMonitor> mouseMoveMonitor_;
    std::unique_ptr<PZEventMonitor> rightMouseDownMonitor_;
    DesktopEvents::Subscription desktopSwitch_;
    DesktopEvents::Subscription screenChange_;
    std::weak_ptr<SnipWindowController> currentMainWindowController_;
};

}  // namespace mivora

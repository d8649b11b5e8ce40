/*
 * Starts and stops a global monitor of left presses and drags as the selection-translation switch
 * says, and turns each drag into one delayed offer of the button. The constructor subscribes
 * beginGlobalEventMonitor to the enable notification. handle passes presses to selectionBegan and
 * restarts a timer on every drag event. The timer's closure holds alive_ weakly and does nothing
 * once the monitor is destroyed.
 */
#include "translate/button/SelectionTranslateMonitor.h"

#include "core/Log.h"

namespace mivora {

SelectionTranslateMonitor::SelectionTranslateMonitor(Collaborators collaborators)
    : c_(std::move(collaborators)) {
    wordEnable_ = c_.center.addObserver("WordEnableNotification",
                                        [this] { beginGlobalEventMonitor(); });
}

SelectionTranslateMonitor::~SelectionTranslateMonitor() {
    *alive_ = false;
    pending_.cancel();
}

void SelectionTranslateMonitor::beginGlobalEventMonitor() {
    const bool on = c_.transOpen && c_.transOpen();
    if (!on) {
        if (globalEventMonitor_) HXLog("selection translation off: drag monitor stopped");
        globalEventMonitor_.reset();
        pending_.cancel();
        return;
    }
    // Already running, so a repeated notification never starts a second monitor.
    if (globalEventMonitor_) return;
    globalEventMonitor_ = PZEventMonitor::globalMonitorWithEvent(
        kMask, [this](const PZEvent& event) { handle(event); }, c_.input);
    globalEventMonitor_->start();
    HXLog("selection translation on: drag monitor started");
}

void SelectionTranslateMonitor::handle(const PZEvent& event) {
    if (event.type == InputMonitor::kLeftMouseDown) {
        if (c_.selectionBegan) c_.selectionBegan();
        return;
    }
    if (event.type != InputMonitor::kLeftMouseDragged) return;
    // A drag that keeps moving keeps postponing the offer.
    pending_.cancel();
    // The weak pointer expires with the monitor, so a timer that fires after destruction skips
    // showTranslateWindow.
    pending_ = c_.dispatch.after(kDelay, [this, alive = std::weak_ptr<bool>(alive_)] {
        if (alive.lock()) showTranslateWindow();
    });
}

void SelectionTranslateMonitor::showTranslateWindow() {
    // The switch may have been turned off during the 0.5 s wait.
    if (!c_.transOpen || !c_.transOpen()) return;
    transShow_ = true;
    if (c_.selectionTranslate) c_.selectionTranslate();
}

}  // namespace mivora

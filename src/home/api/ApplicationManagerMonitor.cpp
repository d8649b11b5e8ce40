/*
 * Starts a global left-mouse monitor for selection translation. Each drag event cancels the
 * pending translate call and schedules a new one, so the window opens half a second after the last
 * drag.
 */
#include "core/Log.h"
#include "home/api/ApplicationManager.h"
#include "platform/InputMonitor.h"
#include "translate/button/TranslateWindowController.h"

namespace mivora {

void ApplicationManager::beginGlobalEventMonitor() {
    HXLog("开启划词翻译监听鼠标拖动事件");
    // Injected input and dispatch objects take precedence; without them the shared instances are
    // used.
    InputMonitor& input = c_.input ? *c_.input : InputMonitor::shared();
    Dispatch& dispatch = c_.dispatch ? *c_.dispatch : Dispatch::shared();
    auto monitor = PZEventMonitor::globalMonitorWithEvent(
        InputMonitor::kLeftMouseDownMask | InputMonitor::kLeftMouseDraggedMask,
        [this, &dispatch, alive = std::weak_ptr<bool>(alive_)](const PZEvent& event) {
            // The weak copy of alive_ fails once the manager's flag is gone, so a late event does
            // nothing.
            if (!alive.lock()) return;
            if (event.type == InputMonitor::kLeftMouseDragged) {
                // Drags at 0.0s, 0.3s and 0.6s leave a single call, which fires at 1.1s.
                pendingTranslate_.cancel();
                pendingTranslate_ = dispatch.after(0.5, [this, alive] {
                    if (alive.lock()) showTranslateWindow();
                });
            } else if (event.type == InputMonitor::kLeftMouseUp) {
                HXLog("---NSEventMaskLeftMouseDown\n");
            }
        },
        input);
    monitor->start();
    // Never removed: every call adds one more.
    globalEventMonitors_.push_back(std::move(monitor));
}

void ApplicationManager::showTranslateWindow() {
    if (c_.selectionTranslate) {
        c_.selectionTranslate();
    } else {
        TranslateWindowController::shared().selectionTranslate();
    }
}

}  // namespace mivora

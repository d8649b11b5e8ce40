/*
 * Keeps the two input subscriptions of the region-OCR hot keys in one function-local Tap. One is a
 * grabbed Ctrl+Q hot key that calls show; the other is a key watcher that calls hide on Escape.
 * Starting again resets the earlier subscriptions first, so they are replaced rather than added
 * to.
 */
#include "profiles/keys/LocalEventTool.h"

#include "core/Log.h"
#include "platform/InputMonitor.h"
#include "platform/KeyNames.h"

namespace mivora {

namespace {

struct Tap {
    InputMonitor::Subscription hotKey;
    InputMonitor::Subscription watcher;
};
Tap& tap() {
    static Tap t;
    return t;
}

}  // namespace

void LocalEventTool::startEventMonitoring(InputMonitor& input, std::function<void()> show,
                                          std::function<void()> hide) {
    // Without this reset, a second start would leave the earlier hot key and watcher subscribed
    // alongside the new ones.
    stopMonitoring();
    // Both the press and the release act, as they always have.
    tap().hotKey =
        input.grabHotKey('q', InputMonitor::kControl, [show](const InputMonitor::KeyEvent&) {
            HXLog("Ctrl + Q 被按下");
            if (show) show();
        });
    tap().watcher = input.watchKeys([hide](const InputMonitor::KeyEvent& e) {
        // The watcher receives every key but reacts only to Escape.
        if (e.keysym != keys::kEscape) return;
        HXLog("ESC 被按下");
        if (hide) hide();
    });
    // A failed subscription is only logged, and the other one stays in place.
    if (!tap().hotKey || !tap().watcher) HXLog("无法创建事件监听");
}

void LocalEventTool::stopMonitoring() {
    tap().hotKey.reset();
    tap().watcher.reset();
}

}  // namespace mivora

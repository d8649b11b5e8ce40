#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "core/NotificationCenter.h"
#include "core/ui/PZEventMonitor.h"
#include "platform/Dispatch.h"

namespace mivora {

class InputMonitor;

// The drag monitor of selection translation: while the switch is on, a global monitor of left
// presses and drags in other applications' windows; 0.5 s after the last drag event of a drag it
// offers the selection-translate button, when the switch is still on. A press marks where a
// selection may begin. Follows "WordEnableNotification". Main loop only.
class SelectionTranslateMonitor {
  public:
    static constexpr uint64_t kMask =
        InputMonitor::kLeftMouseDownMask | InputMonitor::kLeftMouseDraggedMask;  // 66
    static constexpr double kDelay = 0.5;

    struct Collaborators {
        InputMonitor& input;
        Dispatch& dispatch;
        NotificationCenter& center;
        std::function<bool()> transOpen;           // the selection-translation switch
        std::function<void()> selectionTranslate;  // the button's entry
        std::function<void()> selectionBegan;      // a left press: the selection held now is old
    };

    explicit SelectionTranslateMonitor(Collaborators collaborators);
    ~SelectionTranslateMonitor();
    SelectionTranslateMonitor(const SelectionTranslateMonitor&) = delete;
    SelectionTranslateMonitor& operator=(const SelectionTranslateMonitor&) = delete;

    // The application's monitor on the shared ports and the shared button, started.
    static SelectionTranslateMonitor& shared();

    // Starts the monitor when the switch is on and none runs; stops it when the switch is off.
    void beginGlobalEventMonitor();
    // With the switch still on, offers the button.
    void showTranslateWindow();

    bool isMonitoring() const { return static_cast<bool>(globalEventMonitor_); }
    bool transShow() const { return transShow_; }

  private:
    void handle(const PZEvent& event);

    Collaborators c_;
    std::unique_ptr<PZEventMonitor> globalEventMonitor_;
    TimerHandle pending_;
    bool transShow_ = false;
    NotificationCenter::Token wordEnable_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace mivora

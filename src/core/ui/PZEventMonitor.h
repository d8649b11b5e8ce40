#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/InputMonitor.h"

namespace mivora {

using PZEvent = InputMonitor::PointerEvent;
// Event masks: bit n stands for the event type n (InputMonitor::EventType), so 70 is left down,
// left up and left dragged; 66 left down and left dragged; 10 left and right down; 32 moved;
// 8 right down.
using PZEventMask = InputMonitor::EventMask;

// A local monitor (events delivered to this application's windows), a global one (events of
// other applications) or both, for an event mask, calling one handler. Started and stopped any
// number of times; stopped when destroyed. Main loop only.
class PZEventMonitor {
  public:
    using Handler = std::function<void(const PZEvent&)>;
    // Kinds; any value other than local and global means both.
    enum Kind : uint64_t { kLocal = 0, kGlobal = 1, kBoth = 2 };

    PZEventMonitor(uint64_t type, uint64_t mask, Handler handler, InputMonitor& input);
    ~PZEventMonitor();
    PZEventMonitor(const PZEventMonitor&) = delete;
    PZEventMonitor& operator=(const PZEventMonitor&) = delete;

    // A new, stopped monitor.
    static std::unique_ptr<PZEventMonitor> monitorWithType(
        uint64_t type, uint64_t mask, Handler handler,
        InputMonitor& input = InputMonitor::shared());
    static std::unique_ptr<PZEventMonitor> localMonitorWithEvent(
        uint64_t mask, Handler handler, InputMonitor& input = InputMonitor::shared());
    static std::unique_ptr<PZEventMonitor> globalMonitorWithEvent(
        uint64_t mask, Handler handler, InputMonitor& input = InputMonitor::shared());
    static std::unique_ptr<PZEventMonitor> bothMonitorWithEvent(
        uint64_t mask, Handler handler, InputMonitor& input = InputMonitor::shared());

    // Stops, then installs the monitors of the kind anew for the current mask. The local
    // monitor calls whatever handler is set when an event comes; the global one keeps the
    // handler set now until the next start.
    void start();
    // Removes the running monitors; does nothing when none runs.
    void stop();

    uint64_t mask() const { return mask_; }
    void setMask(uint64_t mask) { mask_ = mask; }
    const Handler& handler() const { return *state_->handler; }
    void setHandler(Handler handler);
    uint64_t type() const { return type_; }
    void setType(uint64_t type) { type_ = type; }
    // Whether the local or the global monitor runs.
    bool localMonitor() const { return static_cast<bool>(localMonitor_); }
    bool globalMonitor() const { return static_cast<bool>(globalMonitor_); }

  private:
    // Shared with the local monitor's callback, which holds it weakly; the handler itself is
    // held by whoever is calling it, so a handler may destroy its own monitor.
    struct State {
        std::shared_ptr<const Handler> handler;
    };

    InputMonitor& input_;
    uint64_t type_;
    uint64_t mask_;
    std::shared_ptr<State> state_ = std::make_shared<State>();
    InputMonitor::Subscription localMonitor_;
    InputMonitor::Subscription globalMonitor_;
};

}  // namespace mivora

#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>

#include "platform/Dispatch.h"

namespace mivora::test {

// Virtual-time dispatch. The thread that made it is the "main loop"; nothing runs until the test
// calls runPending() or advance(). Background work runs on the main thread inside those calls, so
// its order is reproducible.
class ManualDispatch : public Dispatch {
  public:
    ManualDispatch();
    ~ManualDispatch() override;

    void async(std::function<void()> fn) override;
    TimerHandle after(double seconds, std::function<void()> fn) override;
    TimerHandle every(double seconds, std::function<void()> fn) override;
    void background(std::function<void()> work) override;

    // Runs queued work (and what it queues) until nothing is left for the current time.
    void runPending();
    // Moves the clock forward, firing every timer due on the way, in time order.
    void advance(double seconds);
    double now() const { return now_; }
    size_t pendingTimers() const;

  private:
    struct Timer {
        double interval = 0;
        bool repeating = false;
        std::function<void()> fn;
        std::shared_ptr<std::atomic<bool>> cancelled;
    };
    TimerHandle addTimer(double seconds, bool repeating, std::function<void()> fn);

    mutable std::mutex mutex_;
    std::deque<std::function<void()>> queue_;
    std::multimap<std::pair<double, uint64_t>, Timer> timers_;  // (due, sequence) keeps FIFO ties
    uint64_t sequence_ = 0;
    double now_ = 0;
};

}  // namespace mivora::test

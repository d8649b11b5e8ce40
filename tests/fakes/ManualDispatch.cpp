/*
 * Implements virtual-time dispatch. async and background both append to one FIFO queue, and timers
 * go into a map ordered by due time and then by insertion sequence. The constructor installs this
 * object as the shared Dispatch and the destructor clears it, so it must outlive everything that
 * posts to it. runPending drains the queue. advance fires due timers in order and drains the queue
 * after each one.
 */
#include "fakes/ManualDispatch.h"

namespace mivora::test {

ManualDispatch::ManualDispatch() {
    Dispatch::setShared(this);
}

ManualDispatch::~ManualDispatch() {
    Dispatch::setShared(nullptr);
}

void ManualDispatch::async(std::function<void()> fn) {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back(std::move(fn));
}

void ManualDispatch::background(std::function<void()> work) {
    async(std::move(work));
}

TimerHandle ManualDispatch::after(double seconds, std::function<void()> fn) {
    return addTimer(seconds, false, std::move(fn));
}

TimerHandle ManualDispatch::every(double seconds, std::function<void()> fn) {
    return addTimer(seconds, true, std::move(fn));
}

// Negative delays clamp to zero, so after(-1, fn) is due at the current now_ and fires on the next
// advance, even advance(0).
TimerHandle ManualDispatch::addTimer(double seconds, bool repeating, std::function<void()> fn) {
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    std::lock_guard<std::mutex> lock(mutex_);
    timers_.emplace(std::make_pair(now_ + std::max(0.0, seconds), sequence_++),
                    Timer{std::max(0.0, seconds), repeating, std::move(fn), cancelled});
    return TimerHandle(cancelled);
}

// Takes one item per lock and runs it unlocked, so work it queues is picked up by the same loop
// and can call async without deadlocking.
void ManualDispatch::runPending() {
    for (;;) {
        std::function<void()> fn;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (queue_.empty()) return;
            fn = std::move(queue_.front());
            queue_.pop_front();
        }
        fn();
    }
}

// now_ jumps to each timer's due time before it runs, so callbacks reading now() see that time.
// Example: at 0 with every(2), advance(5) fires at 2 and 4, reschedules for 6, then sets now_ to
// 5.
void ManualDispatch::advance(double seconds) {
    const double target = now_ + seconds;
    runPending();
    for (;;) {
        Timer timer;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            auto it = timers_.begin();
            if (it == timers_.end() || it->first.first > target) break;
            now_ = it->first.first;
            timer = std::move(it->second);
            timers_.erase(it);
        }
        // A timer cancelled while waiting is erased without running. A repeating one cancelled
        // inside its own callback is not rescheduled.
        if (!timer.cancelled->load()) {
            timer.fn();
            if (timer.repeating && !timer.cancelled->load()) {
                std::lock_guard<std::mutex> lock(mutex_);
                // A zero interval would spin forever in virtual time.
                double next = now_ + std::max(timer.interval, 1e-3);
                timers_.emplace(std::make_pair(next, sequence_++), std::move(timer));
            }
        }
        runPending();
    }
    now_ = target;
    runPending();
}

// Cancelled timers stay in the map until advance reaches them, so they are left out of the count
// by checking their flag.
size_t ManualDispatch::pendingTimers() const {
    std::lock_guard<std::mutex> lock(mutex_);
    size_t n = 0;
    for (const auto& [key, t] : timers_)
        if (!t.cancelled->load()) ++n;
    return n;
}

}  // namespace mivora::test

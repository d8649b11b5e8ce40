#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <utility>

namespace mivora {

// Handle of a timer. Dropping it leaves the timer running; cancel() stops it for good, from any
// thread and from inside any callback, including the timer's own.
class TimerHandle {
  public:
    TimerHandle() = default;
    explicit TimerHandle(std::shared_ptr<std::atomic<bool>> cancelled)
        : cancelled_(std::move(cancelled)) {}
    void cancel() {
        if (cancelled_) cancelled_->store(true);
    }
    bool isCancelled() const { return !cancelled_ || cancelled_->load(); }

  private:
    std::shared_ptr<std::atomic<bool>> cancelled_;
};

// The main loop and the background queue. Production runs on GLib's default main context; tests
// use a virtual clock.
class Dispatch {
  public:
    virtual ~Dispatch() = default;

    // Runs fn on the main loop, after what is already queued. Callable from any thread.
    virtual void async(std::function<void()> fn) = 0;
    // Runs fn once on the main loop after the given number of seconds.
    virtual TimerHandle after(double seconds, std::function<void()> fn) = 0;
    // Runs fn on the main loop every interval seconds until cancelled.
    virtual TimerHandle every(double seconds, std::function<void()> fn) = 0;
    // Runs work on a background thread.
    virtual void background(std::function<void()> work) = 0;

    // Runs work in the background and hands its result to done on the main loop.
    template <typename Work, typename Done>
    void backgroundThen(Work work, Done done) {
        background([this, work = std::move(work), done = std::move(done)]() mutable {
            auto result = std::make_shared<decltype(work())>(work());
            async([done = std::move(done), result]() mutable { done(std::move(*result)); });
        });
    }

    // The process-wide instance: GLib-backed unless a test installed its own.
    static Dispatch& shared();
    // Installs d as the process-wide instance (nullptr restores the GLib one). For tests.
    static void setShared(Dispatch* d);
};

}  // namespace mivora

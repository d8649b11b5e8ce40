#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/Dispatch.h"

namespace mivora {

// Dispatch on GLib's default main context, with a small pool of worker threads for background
// work. Workers are detached: like the platform's global queues they live as long as the process.
class GLibDispatch : public Dispatch {
  public:
    GLibDispatch() = default;
    GLibDispatch(const GLibDispatch&) = delete;
    GLibDispatch& operator=(const GLibDispatch&) = delete;

    void async(std::function<void()> fn) override;
    TimerHandle after(double seconds, std::function<void()> fn) override;
    TimerHandle every(double seconds, std::function<void()> fn) override;
    void background(std::function<void()> work) override;

  private:
    struct Pool {
        std::mutex mutex;
        std::condition_variable ready;
        std::deque<std::function<void()>> jobs;
        size_t idle = 0;
        size_t threads = 0;
    };
    static constexpr size_t kMaxThreads = 4;
    static void workerLoop(std::shared_ptr<Pool> pool);

    std::shared_ptr<Pool> pool_ = std::make_shared<Pool>();
};

}  // namespace mivora

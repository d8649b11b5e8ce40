#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace mivora {

// The firmware engine's own thread: runs posted tasks in order and otherwise sleeps. It lives
// until its owner is destroyed. The kernel keeps only 15 characters of a thread name, so the
// full name stays here.
class OTAWorkerThread {
  public:
    explicit OTAWorkerThread(std::string name);
    ~OTAWorkerThread();
    OTAWorkerThread(const OTAWorkerThread&) = delete;
    OTAWorkerThread& operator=(const OTAWorkerThread&) = delete;

    const std::string& name() const { return name_; }
    void post(std::function<void()> task);
    // Blocks until every task posted so far has run. For tests.
    void waitIdle();
    bool isCurrent() const { return std::this_thread::get_id() == thread_.get_id(); }

    // The name of the calling thread as this program knows it: a worker's full name, else the
    // kernel's name of the thread.
    static std::string currentName();

  private:
    void run();

    std::string name_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::function<void()>> tasks_;
    bool busy_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace mivora

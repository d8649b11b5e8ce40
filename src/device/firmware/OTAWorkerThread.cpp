/*
 * Runs posted tasks one at a time, in order, on a single named thread. post() queues a task and
 * wakes run(). run() takes each task and runs it outside the lock, marking itself busy meanwhile.
 * waitIdle() sleeps until the queue is empty and no task is running. Destruction sets the stop
 * flag and joins the thread; tasks still queued at that point are not run.
 */
#include "device/firmware/OTAWorkerThread.h"

#include <pthread.h>

namespace mivora {

namespace {
// Set only inside a worker's own thread, and points to that worker's name_.
thread_local const std::string* tCurrentName = nullptr;
}

OTAWorkerThread::OTAWorkerThread(std::string name) : name_(std::move(name)) {
    // The thread is started in the constructor body, after every member has been initialised, so
    // run() sees complete state.
    thread_ = std::thread([this] { run(); });
}

OTAWorkerThread::~OTAWorkerThread() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The flag is set under the mutex so the wait in run() cannot miss it.
        stopping_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void OTAWorkerThread::post(std::function<void()> task) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    changed_.notify_all();
}

void OTAWorkerThread::waitIdle() {
    std::unique_lock<std::mutex> lock(mutex_);
    // An empty queue alone is not enough, because run() removes a task before running it; busy_
    // covers that task.
    changed_.wait(lock, [this] { return tasks_.empty() && !busy_; });
}

std::string OTAWorkerThread::currentName() {
    if (tCurrentName) return *tCurrentName;
    // 16 bytes hold the kernel's 15-character name plus its terminator.
    char buffer[16] = {0};
    pthread_getname_np(pthread_self(), buffer, sizeof buffer);
    return buffer;
}

void OTAWorkerThread::run() {
    tCurrentName = &name_;
    pthread_setname_np(pthread_self(), name_.substr(0, 15).c_str());
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
        if (stopping_) return;
        auto task = std::move(tasks_.front());
        tasks_.pop_front();
        busy_ = true;
        // The lock is released while the task runs, so a task can post further tasks without
        // deadlock.
        lock.unlock();
        task();
        lock.lock();
        busy_ = false;
        // Wakes waitIdle() callers after each task.
        changed_.notify_all();
    }
}

}  // namespace mivora

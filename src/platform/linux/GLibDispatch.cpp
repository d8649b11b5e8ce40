#include "platform/linux/GLibDispatch.h"

#include <glib.h>

#include <cmath>

#include "core/crash/PZCrashSignalExceptionHandler.h"

namespace mivora {

namespace {

// A task is made on any thread and run and freed on the main loop. GLib orders that hand-off with
// its own lock, which ThreadSanitizer cannot see (GLib is not built with it): the release when a
// task is queued and the acquire wherever the loop takes it up state the same order in C++, so
// a race inside the work itself is not drowned in reports of the hand-off.
struct Task {
    Task(std::function<void()> f, std::shared_ptr<std::atomic<bool>> c)
        : fn(std::move(f)), cancelled(std::move(c)) {
        queued.store(true, std::memory_order_release);
    }
    std::function<void()> fn;
    std::shared_ptr<std::atomic<bool>> cancelled;
    std::atomic<bool> queued{false};
};

Task* taken(gpointer data) {
    auto* task = static_cast<Task*>(data);
    (void)task->queued.load(std::memory_order_acquire);
    return task;
}

gboolean runOnce(gpointer data) {
    auto* task = taken(data);
    if (!task->cancelled || !task->cancelled->load()) task->fn();
    return G_SOURCE_REMOVE;
}

gboolean runRepeating(gpointer data) {
    auto* task = taken(data);
    if (task->cancelled->load()) return G_SOURCE_REMOVE;
    task->fn();
    return task->cancelled->load() ? G_SOURCE_REMOVE : G_SOURCE_CONTINUE;
}

void destroyTask(gpointer data) {
    delete taken(data);
}

guint toMilliseconds(double seconds) {
    if (!(seconds > 0)) return 0;
    return static_cast<guint>(std::llround(seconds * 1000.0));
}

}  // namespace

void GLibDispatch::async(std::function<void()> fn) {
    auto* task = new Task{std::move(fn), nullptr};
    // Always queued, never run inline: g_main_context_invoke would run it on the caller when
    // nobody owns the context yet.
    g_idle_add_full(G_PRIORITY_DEFAULT, runOnce, task, destroyTask);
}

TimerHandle GLibDispatch::after(double seconds, std::function<void()> fn) {
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    auto* task = new Task{std::move(fn), cancelled};
    g_timeout_add_full(G_PRIORITY_DEFAULT, toMilliseconds(seconds), runOnce, task, destroyTask);
    return TimerHandle(cancelled);
}

TimerHandle GLibDispatch::every(double seconds, std::function<void()> fn) {
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    auto* task = new Task{std::move(fn), cancelled};
    g_timeout_add_full(G_PRIORITY_DEFAULT, toMilliseconds(seconds), runRepeating, task,
                       destroyTask);
    return TimerHandle(cancelled);
}

void GLibDispatch::background(std::function<void()> work) {
    std::unique_lock<std::mutex> lock(pool_->mutex);
    pool_->jobs.push_back(std::move(work));
    if (pool_->idle == 0 && pool_->threads < kMaxThreads) {
        ++pool_->threads;
        std::thread(workerLoop, pool_).detach();
    }
    lock.unlock();
    pool_->ready.notify_one();
}

void GLibDispatch::workerLoop(std::shared_ptr<Pool> pool) {
    PZCrashSignalExceptionHandler::installAlternateStack();
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock<std::mutex> lock(pool->mutex);
            ++pool->idle;
            pool->ready.wait(lock, [&] { return !pool->jobs.empty(); });
            --pool->idle;
            job = std::move(pool->jobs.front());
            pool->jobs.pop_front();
        }
        job();
    }
}

}  // namespace mivora

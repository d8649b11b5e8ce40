#include <glib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "fakes/ManualDispatch.h"
#include "platform/linux/GLibDispatch.h"

namespace mivora {
namespace {

using test::ManualDispatch;

TEST(ManualDispatch, RunsAsyncWorkInOrderAndTimersByDueTime) {
    ManualDispatch d;
    std::vector<std::string> log;
    d.after(1.0, [&] { log.push_back("t1.0"); });
    d.after(0.5, [&] { log.push_back("t0.5"); });
    d.after(0.5, [&] { log.push_back("t0.5b"); });
    d.async([&] {
        log.push_back("a1");
        d.async([&] { log.push_back("a3"); });
    });
    d.async([&] { log.push_back("a2"); });
    d.advance(0.4);
    EXPECT_EQ(log, (std::vector<std::string>{"a1", "a2", "a3"}));
    d.advance(0.6);
    EXPECT_EQ(log, (std::vector<std::string>{"a1", "a2", "a3", "t0.5", "t0.5b", "t1.0"}));
}

TEST(ManualDispatch, CancelPreventsFiringEvenFromAnotherCallback) {
    ManualDispatch d;
    int fired = 0;
    TimerHandle later = d.after(2.0, [&] { ++fired; });
    d.after(1.0, [&] { later.cancel(); });
    TimerHandle soon = d.after(0.1, [&] { ++fired; });
    soon.cancel();
    d.advance(5);
    EXPECT_EQ(fired, 0);
    EXPECT_EQ(d.pendingTimers(), 0u);
}

TEST(ManualDispatch, RepeatingTimerFiresUntilItCancelsItself) {
    ManualDispatch d;
    int ticks = 0;
    TimerHandle h;
    h = d.every(1.0, [&] {
        if (++ticks == 3) h.cancel();
    });
    d.advance(10);
    EXPECT_EQ(ticks, 3);
    EXPECT_DOUBLE_EQ(d.now(), 10);
}

TEST(ManualDispatch, BackgroundResultComesBackOnTheMainQueue) {
    ManualDispatch d;
    int result = 0;
    d.backgroundThen([] { return 6 * 7; }, [&](int r) { result = r; });
    EXPECT_EQ(result, 0);
    d.runPending();
    EXPECT_EQ(result, 42);
}

TEST(ManualDispatch, AcceptsPostsFromManyThreads) {
    ManualDispatch d;
    std::atomic<int> count{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 100; ++i) d.async([&] { ++count; });
        });
    for (auto& t : threads) t.join();
    d.runPending();
    EXPECT_EQ(count, 800);
}

// The GLib implementation on a real main loop: posts from many threads arrive on the loop's
// thread, per-thread order is kept, timers fire in due order and a cancelled one never does.
TEST(GLibDispatch, DeliversOnTheMainLoopThread) {
    GLibDispatch d;
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    const auto mainThread = std::this_thread::get_id();
    std::vector<std::vector<int>> seen(4);
    std::atomic<int> wrongThread{0};
    std::vector<std::string> timers;

    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 50; ++i)
                d.async([&, t, i] {
                    if (std::this_thread::get_id() != mainThread) ++wrongThread;
                    seen[t].push_back(i);
                });
        });
    for (auto& t : threads) t.join();

    // Made in the order they are due: GLib runs timers that are all overdue (a loaded machine
    // starts the loop late) in the order they were made.
    TimerHandle cancelled;
    d.after(0.01, [&] {
        timers.push_back("first");
        cancelled.cancel();
    });
    cancelled = d.after(0.02, [&] { timers.push_back("cancelled"); });
    d.after(0.05, [&] { timers.push_back("second"); });
    int ticks = 0;
    TimerHandle rep;
    rep = d.every(0.005, [&] {
        if (++ticks == 3) rep.cancel();
    });
    int bg = 0;
    d.backgroundThen([] { return std::this_thread::get_id(); },
                     [&](std::thread::id worker) { bg = worker != mainThread ? 1 : -1; });
    d.after(0.2, [&] { g_main_loop_quit(loop); });
    g_main_loop_run(loop);
    g_main_loop_unref(loop);

    EXPECT_EQ(wrongThread, 0);
    for (const auto& s : seen) {
        ASSERT_EQ(s.size(), 50u);
        EXPECT_TRUE(std::is_sorted(s.begin(), s.end()));
    }
    EXPECT_EQ(timers, (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(ticks, 3);
    EXPECT_EQ(bg, 1);
}

}  // namespace
}  // namespace mivora

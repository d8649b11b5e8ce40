#include <glib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <numeric>
#include <thread>
#include <vector>

#include "fakes/ManualDispatch.h"
#include "platform/linux/GLibDispatch.h"
#include "support/Wait.h"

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
    const auto mainThread = std::this_thread::get_id();
    // Held by every callback: one that still comes after a failed wait touches nothing gone.
    struct Seen {
        std::vector<std::vector<int>> posts = std::vector<std::vector<int>>(4);
        int wrongThread = 0;
        std::vector<std::string> timers;
        int ticks = 0;
        int bg = 0;
    };
    const auto seen = std::make_shared<Seen>();

    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&d, seen, mainThread, t] {
            for (int i = 0; i < 50; ++i)
                d.async([seen, mainThread, t, i] {
                    if (std::this_thread::get_id() != mainThread) ++seen->wrongThread;
                    seen->posts[t].push_back(i);
                });
        });
    for (auto& t : threads) t.join();

    // Made in the order they are due: GLib runs timers that are all overdue (a loaded machine
    // starts the loop late) in the order they were made.
    auto cancelled = std::make_shared<TimerHandle>();
    TimerHandle first = d.after(0.01, [seen, cancelled] {
        seen->timers.push_back("first");
        cancelled->cancel();
    });
    *cancelled = d.after(0.02, [seen] { seen->timers.push_back("cancelled"); });
    TimerHandle second = d.after(0.05, [seen] { seen->timers.push_back("second"); });
    auto rep = std::make_shared<TimerHandle>();
    *rep = d.every(0.005, [seen, rep] {
        if (++seen->ticks == 3) rep->cancel();
    });
    d.backgroundThen(
        [] { return std::this_thread::get_id(); },
        [seen, mainThread](std::thread::id worker) { seen->bg = worker != mainThread ? 1 : -1; });
    const auto allPosted = [&] {
        return std::all_of(seen->posts.begin(), seen->posts.end(),
                           [](const auto& s) { return s.size() == 50; });
    };
    EXPECT_TRUE(test::runMainLoopUntil([&] {
        return allPosted() && !seen->timers.empty() && seen->timers.back() == "second" &&
               seen->ticks >= 3 && seen->bg != 0;
    }));
    test::runMainLoopFor(0.05);  // ten more intervals: a repeating timer that went on shows here
    // A timer left running would fire in a later test's main loop.
    for (TimerHandle* h : {&first, cancelled.get(), &second, rep.get()}) h->cancel();

    EXPECT_EQ(seen->wrongThread, 0);
    for (const auto& s : seen->posts) {
        ASSERT_EQ(s.size(), 50u);
        EXPECT_TRUE(std::is_sorted(s.begin(), s.end()));
    }
    EXPECT_EQ(seen->timers, (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(seen->ticks, 3);
    EXPECT_EQ(seen->bg, 1);
}

// What a worker made before posting is whole when the main loop runs the post: plain posts,
// timers and background results. Under ThreadSanitizer this fails unless the facade's hand-off
// carries an order it can see; GLib's own lock is invisible to it.
TEST(GLibDispatch, WorkersHandTheirDataToTheMainLoopWhole) {
    GLibDispatch d;
    constexpr int kPosts = 20;
    // Only the main loop touches it.
    const auto sums = std::make_shared<std::vector<long>>();
    const auto sum = [](const std::vector<int>& v) {
        return std::accumulate(v.begin(), v.end(), 0L);
    };
    std::thread worker([&d, sums, sum] {
        for (int i = 0; i < kPosts; ++i) {
            std::vector<int> data(100, i);
            if (i % 2)
                d.async([sums, sum, data = std::move(data)] { sums->push_back(sum(data)); });
            else
                d.after(0, [sums, sum, data = std::move(data)] { sums->push_back(sum(data)); });
        }
    });
    for (int i = 0; i < kPosts; ++i)
        d.backgroundThen([i] { return std::vector<int>(100, i); },
                         [sums, sum](std::vector<int> data) { sums->push_back(sum(data)); });
    EXPECT_TRUE(test::runMainLoopUntil([&] { return sums->size() == 2 * kPosts; }));
    worker.join();
    std::vector<long> got = *sums;
    std::sort(got.begin(), got.end());
    std::vector<long> want;
    for (int i = 0; i < kPosts; ++i) want.insert(want.end(), 2, 100L * i);
    EXPECT_EQ(got, want);
}

}  // namespace
}  // namespace mivora

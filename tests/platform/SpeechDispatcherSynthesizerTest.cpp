#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "platform/linux/SpeechDispatcherSynthesizer.h"
#include "support/Wait.h"

namespace mivora {
namespace {

using Utterance = SpeechSynthesizer::Utterance;
using Settings = SpeechDispatcherSynthesizer::Settings;

TEST(SpeechDispatcherSynthesizer, ServiceScales) {
    struct Case {
        double rate, pitch, volume;
        Settings expected;
    };
    const Case cases[] = {
        {0.5, 1.0, 1.0, {0, 0, 100}},  // what the panel reads with
        {0.0, 0.5, 0.0, {-100, -100, -100}},
        {1.0, 2.0, 0.5, {100, 100, 0}},
        {7.0, 0.0, -3.0, {100, -100, -100}},  // out of range is clamped
    };
    for (const auto& c : cases) {
        Utterance u{"x", "en-US", c.rate, c.pitch, c.volume};
        EXPECT_EQ(SpeechDispatcherSynthesizer::settingsFor(u), c.expected) << c.rate;
    }
}

// A service that stalls holds up neither the caller nor an unbounded queue.
TEST(SpeechDispatcherSynthesizer, StalledServiceKeepsTheNewestTexts) {
    std::mutex m;
    std::condition_variable cv;
    bool released = false;
    std::vector<std::string> spoken;
    {
        SpeechDispatcherSynthesizer synth([&](const Utterance& u) {
            std::unique_lock lock(m);
            cv.wait(lock, [&] { return released; });
            spoken.push_back(u.text);
            cv.notify_all();
        });
        synth.speak({""});  // nothing to read
        for (int i = 0; i < 20; ++i) synth.speak({std::to_string(i)});
        std::unique_lock lock(m);
        released = true;
        cv.notify_all();
        ASSERT_TRUE(cv.wait_for(lock, test::kWorkLimit,
                                [&] { return !spoken.empty() && spoken.back() == "19"; }));
        lock.unlock();
    }
    // At most the one text the worker had taken before the stall, then the newest eight.
    std::lock_guard lock(m);
    ASSERT_GE(spoken.size(), SpeechDispatcherSynthesizer::kMaxPending);
    EXPECT_LE(spoken.size(), SpeechDispatcherSynthesizer::kMaxPending + 1);
    EXPECT_EQ(spoken[spoken.size() - 8], "12");
}

}  // namespace
}  // namespace mivora

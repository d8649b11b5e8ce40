/*
 * Table-driven tests of PressEventManager: for each key code, device model, profile function and
 * session state, they check which host calls it makes. Keys come as press/release code pairs
 * (21/22 and 31/32 voice, 23/24 AI, 25/26 translate, 27/28 M), and 41, 42 and 43 are the one-click
 * codes. The Dispatcher fixture maps every key setting to a function, and press() advances the
 * host clock 2 s before each code so that no start lands in the one-second refusal window. Cases
 * that need their own state build a fresh RecordingPressEventHost and PressEventManager.
 */
#include <gtest/gtest.h>

#include <climits>
#include <map>

#include "fakes/RecordingPressEventHost.h"
#include "profiles/keys/PressEventManager.h"

namespace mivora {
namespace {

using test::RecordingPressEventHost;
using KS = PressEventHost::KeySetting;
using Calls = std::vector<std::string>;

class Dispatcher : public testing::Test {
  protected:
    Dispatcher() {
        // mKeyLong and voiceKeyShort both map to 7, so the M key's hold and the voice key's short
        // press run the same function.
        host.functions = {{KS::voiceKeyShort, 7}, {KS::voiceKeyLong, 23}, {KS::aiKeyShort, 21},
                          {KS::aiKeyLong, 16},    {KS::trKeyShort, 9},    {KS::trKeyLong, 8},
                          {KS::mKeyShort, 19},    {KS::mKeyLong, 7}};
        host.url = "example.org";
    }
    // Presses the codes one after the other, 2 s apart, and answers the calls they made.
    Calls press(std::initializer_list<int32_t> codes) {
        host.calls.clear();
        for (int32_t c : codes) {
            // Two seconds per code keeps each start clear of the refusal window measured on the
            // host clock.
            host.advance(2);
            m.pressEventHandle(c);
        }
        return host.calls;
    }
    RecordingPressEventHost host;
    PressEventManager m{host};
};

// Codes map through the fixture's functions: 21 uses voiceKeyLong 23 ("start:23/21"), 23 uses
// aiKeyLong 16, 25 uses trKeyLong 8 and 31 uses voiceKeyShort 7. The M pair 27/28 runs mKeyShort
// 19, opening the address at release. Every code in the no-call case is ignored, including
// negatives and the extremes of int32.
TEST_F(Dispatcher, EveryCodeOnEveryKindOfModel) {
    struct Case {
        int64_t model;
        std::initializer_list<int32_t> codes;
        Calls calls;
    } cases[] = {
        {0,
         {21, 22},
         {"overlay:0", "start:23/21", "finish:处理中...", "end:22", "stat:语音打字提交"}},
        {0, {23, 24}, {"overlay:1", "start:16/23", "finish:处理中...", "end:24", "stat:语音搜索"}},
        {0, {25, 26}, {"overlay:2", "start:8/25", "finish:处理中...", "end:26", "stat:翻译打字"}},
        {0, {31, 32}, {"overlay:0", "start:7/31", "finish:处理中...", "end:32", "stat:语音打字"}},
        {0, {27, 28}, {"url:https://example.org", "stat:"}},
        {0, {41}, {"openApp"}},
        {0, {42}, {"region"}},
        {0, {43}, {"url:https://example.org"}},
        {0, {0, 29, 30, 33, 40, 51, 52, 54, 99, -1, INT32_MIN, INT32_MAX}, {}},
        // Remap models: the AI key acts as the M key, the translate key's short press does
        // nothing, its hold keeps its own function but reports the voice key's codes.
        {265, {42}, {}},
        {281, {41}, {"url:https://example.org"}},
        {295, {23, 24}, {"url:https://example.org", "stat:"}},
        {265, {25, 26}, {"overlay:2", "start:8/21", "finish:处理中...", "end:22", "stat:翻译打字"}},
        {265, {21}, {"overlay:0", "start:23/21"}},
        {265, {0}, {}},
        // Hint models.
        {292,
         {31, 32},
         {"toast:长按说话，松开将语言转录为文字:2", "toast:长按说话，松开将语言转录为文字:2"}},
        {2162, {42}, {"toast:长按说话，松开翻译成指定外语:2"}},
        {292, {42}, {"region"}},
        // Shortcut and launcher models: neither runs the AI key's function.
        {22, {41}, {"key:zx"}},
        {1058, {41}, {"key:zx"}},
        {2147, {41}, {"key:zx"}},
        {2287, {41}, {"app:companion"}},
    };
    // A fresh host and dispatcher per case, so a running session or the refusal window never
    // carries from one case into the next.
    for (const auto& c : cases) {
        RecordingPressEventHost fresh;
        fresh.functions = host.functions;
        fresh.url = host.url;
        fresh.model = c.model;
        PressEventManager d(fresh);
        for (int32_t code : c.codes) {
            fresh.advance(2);
            d.pressEventHandle(code);
        }
        EXPECT_EQ(fresh.calls, c.calls)
            << "model " << c.model << " first code " << *c.codes.begin();
    }
}

// oneClickOperation maps function numbers to host calls: -1 and 9 both select a region, and 7 ends
// a session, with end:0 because no key code is involved. Every number in the empty cases makes no
// call at all.
TEST_F(Dispatcher, OneClickOperations) {
    struct Case {
        int32_t function;
        Calls calls;
    } cases[] = {
        {-1, {"region"}},
        {9, {"region"}},
        {11, {"key:enter"}},
        {12, {"key:back"}},
        {14, {"key:desktop"}},
        {17, {"home:default"}},
        {18, {"key:switcher"}},
        {19, {"url:https://example.org"}},
        {21, {"openApp"}},
        {24, {"key:lock"}},
        {25, {"closeHome"}},
        {27, {"app:calculator"}},
        {31, {"app:terminal"}},
        {33, {"mfile"}},
        {7, {"dismiss", "end:0", "stat:"}},
        {-2, {}},
        {0, {}},
        {6, {}},
        {10, {}},
        {13, {}},
        {15, {}},
        {20, {}},
        {22, {}},
        {23, {}},
        {26, {}},
        {28, {}},
        {30, {}},
        {32, {}},
        {34, {}},
        {35, {}},
    };
    for (const auto& c : cases) {
        host.calls.clear();
        m.oneClickOperation(c.function);
        EXPECT_EQ(host.calls, c.calls) << c.function;
    }
    host.calls.clear();
    // With google set, function 17 opens the google home; with screen recording off, function 9
    // first asks for authorisation and then still selects the region.
    host.google = true;
    host.screenRecording = false;
    m.oneClickOperation(17);
    m.oneClickOperation(9);
    EXPECT_EQ(host.calls, (Calls{"home:google", "auth", "region"}));
}

TEST_F(Dispatcher, MKeyAddressTakesTheSchemeAndTheProfileChoice) {
    struct Case {
        bool buttons;
        std::string url, engine;
        Calls calls;
    } cases[] = {
        {false, "example.org/a b", "x", {"url:https://example.org/a b"}},
        {false, "http://example.org", "x", {"url:http://example.org"}},
        {false, "https://example.org", "x", {"url:https://example.org"}},
        {false, "", "x", {}},
        {true, "ignored", "search.example/?q=", {"url:https://search.example/?q="}},
        {true, "ignored", "", {}},
    };
    for (const auto& c : cases) {
        host.calls.clear();
        host.buttons = c.buttons;
        host.url = c.url;
        host.searchEngine = c.engine;
        m.oneClickOperation(19);
        EXPECT_EQ(host.calls, c.calls) << c.url;
    }
}

TEST_F(Dispatcher, StartsWithinOneSecondOfTheLastAttemptAreRefused) {
    // 0.8 s apart: the second start is refused, its release still ends and counts.
    host.calls.clear();
    // The first start passes; the second, 0.8 s later, is refused, yet its release dismisses the
    // overlay, ends and is counted.
    m.pressEventHandle(21);
    m.pressEventHandle(22);
    host.advance(0.8);
    m.pressEventHandle(21);
    m.pressEventHandle(22);
    EXPECT_EQ(host.calls, (Calls{"overlay:0", "start:23/21", "finish:处理中...", "end:22",
                                 "stat:语音打字提交", "dismiss", "end:22", "stat:语音打字提交"}));

    // Three presses 0.9 s apart: each refused attempt moves the window on.
    RecordingPressEventHost h;
    h.functions = host.functions;
    PressEventManager d(h);
    int starts = 0;
    // Attempts fall at 0, 0.9 and 1.8 s. Each is within 1 s of the attempt before, so only the
    // first starts: the window runs from the last attempt, refused or not.
    for (int i = 0; i < 3; ++i) {
        d.pressEventHandle(31);
        d.pressEventHandle(32);
        h.advance(0.9);
    }
    for (const auto& c : h.calls) starts += c.starts_with("start:");
    EXPECT_EQ(starts, 1);
    // More than 1.0 s after the last attempt a start passes again.
    h.advance(0.2);
    h.calls.clear();
    d.pressEventHandle(31);
    EXPECT_EQ(h.calls, (Calls{"overlay:0", "start:7/31"}));
}

TEST_F(Dispatcher, ASecondStartWhileOneRunsIsRefusedWithoutDisturbingIt) {
    // The AI press 2 s later is outside the refusal window but is refused because a session runs;
    // keyType and pressType stay those of the first start.
    EXPECT_EQ(press({21, 23}), (Calls{"overlay:0", "start:23/21"}));
    EXPECT_TRUE(m.hadStart());
    EXPECT_EQ(m.keyType(), 23) << "the running session keeps its function";
    EXPECT_EQ(m.pressType(), 21) << "and its key code";
}

// Other keys while a voice session is held: their presses are refused without re-labelling it,
// and their releases and one-click ends neither close the overlay nor end the session nor
// count anything. Only the session's own release (its code + 1) ends it.
TEST_F(Dispatcher, OnlyTheSessionsOwnReleaseEndsIt) {
    const Calls voiceEnd{"finish:处理中...", "end:22", "stat:语音打字提交"};
    struct Case {
        const char* name;
        std::map<KS, int32_t> functions;
        bool shortClick;
        std::initializer_list<int32_t> during;
        Calls duringCalls;
    } cases[] = {
        {"the AI key held and let go, twice", {}, false, {23, 24, 23, 24}, {}},
        {"the AI key's one-click end", {{KS::aiKeyShort, 7}}, false, {41}, {}},
        {"the translate key's one-click end", {{KS::trKeyShort, 16}}, false, {42}, {}},
        {"the M key held for a voice function", {{KS::mKeyShort, 8}}, false, {27, 28}, {}},
        {"the M key in the short-click profile", {}, true, {27, 28}, {}},
        {"the M key's Return still types, uncounted", {{KS::mKeyShort, 11}}, false, {27, 28},
         {"key:enter"}},
        {"the voice key's short release", {}, false, {32}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingPressEventHost h;
        h.functions = host.functions;
        // Each case's functions override the fixture's for the keys it names.
        for (const auto& [k, v] : c.functions) h.functions[k] = v;
        h.shortClick = c.shortClick;
        PressEventManager d(h);
        d.pressEventHandle(21);
        EXPECT_EQ(h.calls, (Calls{"overlay:0", "start:23/21"}));
        h.calls.clear();
        for (int32_t code : c.during) {
            h.advance(2);
            d.pressEventHandle(code);
        }
        EXPECT_EQ(h.calls, c.duringCalls);
        EXPECT_EQ(d.keyType(), 23);
        EXPECT_TRUE(d.hadStart());
        h.calls.clear();
        d.pressEventHandle(22);
        EXPECT_EQ(h.calls, voiceEnd);
        EXPECT_FALSE(d.hadStart());
    }

    // A session the M key started ends on the M key's release, not the voice key's.
    host.shortClick = true;
    // In the short-click profile the M key's press starts mKeyLong 7 with code 27; the voice key's
    // release 22 is not its own and makes no call.
    EXPECT_EQ(press({27, 22}), (Calls{"overlay:0", "start:7/27"}));
    EXPECT_EQ(press({28}), (Calls{"finish:处理中...", "end:28", "stat:语音打字"}));
}

TEST_F(Dispatcher, WithoutNetworkTheOverlaySaysSoAndTheReleaseStillEndsTheSession) {
    // Offline, the overlay shows a network tip instead of starting, yet the session counts as
    // started until its release.
    host.reachable = false;
    EXPECT_EQ(press({21}), (Calls{"overlay:0", "tip:网络异常"}));
    EXPECT_TRUE(m.hadStart());
    // An offline release dismisses and ends but records no statistic.
    EXPECT_EQ(press({22}), (Calls{"dismiss", "end:22"}));
    EXPECT_FALSE(m.hadStart());
    // A session started while online and released offline ends too.
    host.reachable = true;
    press({21});
    host.reachable = false;
    EXPECT_EQ(press({22}), (Calls{"dismiss", "end:22"}));
}

// The short-click profile always starts mKeyLong at the press. Otherwise mKeyShort decides: 16
// starts a session, 12 and 11 act at release and count, 14 acts at release uncounted, and 9
// selects a region at both press and release.
TEST_F(Dispatcher, HeldMKeyInBothProfileModes) {
    struct Case {
        bool shortClick;
        int32_t mShort, mLong;
        Calls press, release;
    } cases[] = {
        {true, 12, 8, {"overlay:2", "start:8/27"}, {"finish:处理中...", "end:28", "stat:翻译打字"}},
        {false, 12, 8, {}, {"key:back", "stat:"}},
        {false,
         16,
         8,
         {"overlay:1", "start:16/27"},
         {"finish:处理中...", "end:28", "stat:语音搜索"}},
        {false, 9, 8, {"region"}, {"region"}},
        {false, 14, 8, {}, {"key:desktop"}},
        {false, 11, 8, {}, {"key:enter", "stat:"}},
    };
    for (const auto& c : cases) {
        RecordingPressEventHost h;
        h.shortClick = c.shortClick;
        h.functions = {{KS::mKeyShort, c.mShort}, {KS::mKeyLong, c.mLong}};
        PressEventManager d(h);
        h.advance(5);
        d.pressEventHandle(27);
        EXPECT_EQ(h.calls, c.press) << c.mShort;
        h.calls.clear();
        d.pressEventHandle(28);
        EXPECT_EQ(h.calls, c.release) << c.mShort;
    }
}

TEST_F(Dispatcher, StatisticsRecordTheSessionsTimes) {
    press({31});
    // Read while the session runs; the end's statistic must carry the same start string.
    const std::string start = *m.startTimeStr();
    host.advance(3);
    m.pressEventHandle(32);
    ASSERT_EQ(host.statistics.size(), 1u);
    const auto& s = host.statistics[0];
    EXPECT_EQ(s["tovel_stat_function"], "语音打字");
    EXPECT_EQ(s["tovel_data_start"], start);
    // Duration comes from the host clock: 3 s between press and release.
    EXPECT_DOUBLE_EQ(s["tovel_data_duration"].get<double>(), 3.0);

    // A counted M-key operation starts and ends at its release.
    RecordingPressEventHost h;
    h.functions = {{KS::mKeyShort, 12}};
    PressEventManager d(h);
    // A counted M operation has no session, so its statistic's start and end are the same.
    d.pressEventHandle(28);
    ASSERT_EQ(h.statistics.size(), 1u);
    EXPECT_EQ(h.statistics[0]["tovel_data_start"], h.statistics[0]["tovel_data_end"]);
    EXPECT_EQ(h.statistics[0]["tovel_stat_function"], "");

    // Before any start the start time reads "00".
    RecordingPressEventHost h2;
    PressEventManager d2(h2);
    // endAsr with no session before it still records a statistic.
    d2.endAsr();
    EXPECT_EQ(h2.statistics.at(0)["tovel_data_start"], "00");
}

}  // namespace
}  // namespace mivora

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "fakes/AsrServiceWorld.h"
#include "fakes/RecordingVoiceSessionHost.h"
#include "fakes/ScriptedAsrService.h"
#include "support/TempHome.h"
#include "voice/AudioMonitorServiceManger.h"
#include "voice/HXAudioObjectManager.h"
#include "voice/MicrosoftAsrServices.h"
#include "voice/streaming/HXAIUIWebApiAsrService.h"
#include "voice/streaming/HXiFlyWebApiAsrService.h"
#include "voice/streaming/StreamingWorld.h"

namespace mivora {
namespace {

using Bytes = std::vector<uint8_t>;
using Strings = std::vector<std::string>;

struct SessionFixture : ::testing::Test {
    test::AsrServiceWorld world;
    test::ScriptedAsrService systemService{world.collaborators()};
    test::ScriptedAsrService iat{world.collaborators()};
    test::RecordingVoiceSessionHost host;
    std::unique_ptr<AudioMonitorServiceManger> manager;

    SessionFixture() {
        host.services = {{0, &systemService}, {1, &iat}};
        manager = std::make_unique<AudioMonitorServiceManger>(host, world.dispatch);
    }
    void run() { world.dispatch.runPending(); }
};

TEST_F(SessionFixture, TheFinalTextIsOutputByFunctionModelKeyAndSettings) {
    struct Row {
        int32_t function;
        int64_t model;
        int32_t press, release;
        bool enter, cloud, tab, builtIn;
        Strings out;
    };
    const std::string T = "hello world";
    const Row rows[] = {
        // dictation by the voice key: paste, with Return when the setting asks
        {7, 0, 31, 32, false, false, false, false, {"paste:" + T}},
        {7, 0, 31, 32, true, false, false, false, {"paste+enter:" + T}},
        {7, 2147, 21, 22, false, false, false, false, {"paste:" + T}},
        // the AI key's release on a chat model: the local chat service, whatever the setting
        {7, 22, 23, 24, true, false, false, true, {"chat:" + T}},
        {7, 1058, 23, 24, false, false, false, false, {"chat:" + T}},
        {7, 2147, 23, 24, false, false, false, false, {"chat:" + T}},
        // the AI key elsewhere: Return after typing, else the profile decides
        {7, 5, 23, 24, true, false, false, false, {"paste+enter:" + T}},
        {7, 5, 23, 24, false, false, false, true, {"paste+enter:" + T}},
        {7, 5, 23, 24, false, false, false, false, {"paste:" + T}},
        {7, 5, 23, 24, false, true, true, false, {"paste+enter:" + T}},
        {7, 5, 23, 24, false, true, false, true, {"paste:" + T}},
        // voice search, dictation with Return, voice translation, anything else
        {16, 22, 23, 24, true, false, false, false, {"match:" + T}},
        {23, 0, 31, 32, false, false, false, false, {"paste+enter:" + T}},
        {23, 22, 23, 24, false, false, false, false, {"paste+enter:" + T}},
        {8, 0, 31, 32, true, false, false, false, {}},
        {11, 22, 23, 24, true, false, false, true, {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(fmt::format("function {} model {} keys {}/{} enter {} cloud {} tab {} {}",
                                 r.function, r.model, r.press, r.release, r.enter, r.cloud, r.tab,
                                 r.builtIn));
        host.calls.clear();
        host.model = r.model;
        host.enterAfterTyping = r.enter;
        host.cloudConfig = r.cloud;
        host.tabEnter = r.tab;
        host.builtInEnter = r.builtIn;
        manager->startSpeechRecognition(r.function, r.press);
        iat.say("hello ", 2);
        iat.say("wor", 1);
        iat.say("world", 1);
        run();
        manager->endSpeechRecognition(r.release);
        iat.say(std::nullopt, 3);
        run();
        EXPECT_EQ(host.outputs(), r.out);
        const bool translates =
            std::find(host.calls.begin(), host.calls.end(), "translate") != host.calls.end();
        EXPECT_EQ(translates, r.function == 8);
    }
}

TEST_F(SessionFixture, StartAndEndStepsPanelModesAndDialogMode) {
    manager->startSpeechRecognition(8, 31);
    EXPECT_EQ(host.calls, (Strings{"panel:0", "record"}));
    EXPECT_EQ(iat.calls, Strings{"begin"});
    EXPECT_EQ(iat.delagate(), manager.get());
    manager->endSpeechRecognition(32);
    EXPECT_EQ(host.calls, (Strings{"panel:0", "record", "hide", "record-end"}));
    EXPECT_EQ(iat.calls, (Strings{"begin", "end"}));

    // Dialog mode keeps a voice translation's panel open, and only that.
    host.dialog = true;
    host.calls.clear();
    manager->startSpeechRecognition(8, 21);
    manager->endSpeechRecognition(22);
    EXPECT_EQ(host.calls, (Strings{"panel:0", "record", "record-end"}));
    host.calls.clear();
    manager->startSpeechRecognition(16, 21);
    manager->endSpeechRecognition(22);
    EXPECT_EQ(host.calls, (Strings{"panel:1", "record", "hide", "record-end"}));

    // The panel pastes its translation without Return.
    ASSERT_TRUE(host.panelOutput);
    host.panelOutput("Hallo");
    EXPECT_EQ(host.outputs(), Strings{"paste:Hallo"});
}

TEST_F(SessionFixture, TheServiceFollowsTheAsrLanguageType) {
    host.asrType = 0;
    manager->startSpeechRecognition(7, 31);
    manager->endSpeechRecognition(32);
    EXPECT_EQ(manager->asrService(), &systemService);
    host.asrType = 1;
    manager->startSpeechRecognition(7, 31);
    EXPECT_EQ(manager->asrService(), &iat);
    manager->endSpeechRecognition(32);
    // A type without a service keeps the last one.
    host.asrType = 7;
    manager->startSpeechRecognition(7, 31);
    EXPECT_EQ(manager->asrService(), &iat);
    EXPECT_EQ(systemService.calls, (Strings{"begin", "end"}));
    EXPECT_EQ(iat.calls, (Strings{"begin", "end", "begin"}));
}

TEST_F(SessionFixture, ResultTypesInThePanel) {
    manager->startSpeechRecognition(7, 31);
    iat.say("ignored", 0);
    iat.say("a", 2);
    iat.say("b", 1);
    iat.say("bc", 1);  // replaces only the partial piece
    iat.say("d", 2);
    run();
    EXPECT_EQ(host.panelText, "abcd");
    manager->endSpeechRecognition(32);
    iat.say(std::nullopt, 3);  // absent: appends nothing, outputs what is shown
    run();
    EXPECT_EQ(host.outputs(), Strings{"paste:abcd"});
    EXPECT_EQ(host.calls.back(), "paste:abcd");
}

TEST_F(SessionFixture, ResultsFromOtherThreadsReachThePanelOnTheMainLoopInOrder) {
    manager->startSpeechRecognition(7, 31);
    std::thread speaker([this] {
        for (int i = 0; i < 50; ++i) iat.say(std::to_string(i % 10), 2);
    });
    speaker.join();
    EXPECT_EQ(host.panelText, "");
    run();
    std::string expected;
    for (int i = 0; i < 50; ++i) expected += std::to_string(i % 10);
    EXPECT_EQ(host.panelText, expected);
}

// A finished session's late results stay its own: they never enter the next session's panel,
// and its closing result outputs its own text by its own function and release code.
TEST_F(SessionFixture, LateResultsOfAFinishedSessionNeverReachTheNextOne) {
    host.model = 22;
    manager->startSpeechRecognition(7, 23);
    iat.say("first", 2);
    run();
    manager->endSpeechRecognition(24);
    auto first = iat.stream;
    manager->startSpeechRecognition(16, 21);
    first(" late", 2);
    first(std::nullopt, 3);  // the first session's final, after the second began
    iat.say("second", 2);
    run();
    EXPECT_EQ(host.panelText, "second");
    EXPECT_EQ(host.outputs(), Strings{"chat:first late"}) << "by the AI key's release";
    first(std::nullopt, 3);  // a second final of the first session
    run();
    manager->endSpeechRecognition(22);
    iat.say(std::nullopt, 3);
    run();
    EXPECT_EQ(host.outputs(), (Strings{"chat:first late", "match:second"}));
}

// Two quick dictations: 0.9 s of speech, the next press 0.2 s after the release, and the first
// final 300 ms after that release. Both texts are pasted, in order, and nothing waits.
TEST_F(SessionFixture, TwoQuickDictationsAreBothPastedInOrder) {
    manager->startSpeechRecognition(7, 31);
    iat.say("one", 2);
    world.dispatch.advance(0.9);
    manager->endSpeechRecognition(32);
    auto first = iat.stream;
    world.dispatch.advance(0.2);
    manager->startSpeechRecognition(23, 21);
    world.dispatch.advance(0.1);
    first(std::nullopt, 3);
    run();
    EXPECT_EQ(host.outputs(), Strings{"paste:one"});
    iat.say("two", 2);
    world.dispatch.advance(0.9);
    manager->endSpeechRecognition(22);
    iat.say(std::nullopt, 3);
    run();
    EXPECT_EQ(host.outputs(), (Strings{"paste:one", "paste+enter:two"}));
}

TEST_F(SessionFixture, LateResultsThatCannotBeOutputAreDropped) {
    // A voice translation outputs through the panel, which the next session owns now.
    manager->startSpeechRecognition(8, 25);
    iat.say("hola", 2);
    manager->endSpeechRecognition(26);
    auto translation = iat.stream;
    manager->startSpeechRecognition(7, 31);
    host.calls.clear();
    translation(std::nullopt, 3);
    run();
    EXPECT_TRUE(host.calls.empty()) << "neither the panel nor a translation";
    manager->endSpeechRecognition(32);

    // A start while a session still runs ends that session's input: what it says later is
    // dropped, its closing result too.
    manager->startSpeechRecognition(7, 31);
    iat.say("cut", 2);
    run();
    auto cut = iat.stream;
    manager->startSpeechRecognition(7, 21);
    host.calls.clear();
    cut(" off", 2);
    cut(std::nullopt, 3);
    run();
    EXPECT_TRUE(host.calls.empty());
    manager->endSpeechRecognition(22);
    iat.say("kept", 2);
    iat.say(std::nullopt, 3);
    run();
    EXPECT_EQ(host.outputs(), Strings{"paste:kept"});
}

TEST_F(SessionFixture, ARefusedSecondVoiceKeyChangesNothingInTheRunningSession) {
    manager->startSpeechRecognition(7, 31);
    iat.say("kept", 2);
    run();
    host.calls.clear();
    // The AI key pressed and released while the voice key is held.
    manager->endSpeechRecognition(24);
    EXPECT_EQ(manager->pressType(), 31);
    EXPECT_TRUE(manager->running());
    EXPECT_TRUE(host.calls.empty());
    EXPECT_EQ(iat.calls, Strings{"begin"});
    manager->endSpeechRecognition(32);
    iat.say(std::nullopt, 3);
    run();
    // Not the AI key's release: no chat, a plain paste.
    EXPECT_EQ(host.outputs(), Strings{"paste:kept"});
}

TEST_F(SessionFixture, AReleaseWithoutASessionEndsTheLastServiceAgainAndOutputsNothingNew) {
    manager->startSpeechRecognition(7, 31);
    iat.say("once", 2);
    run();
    manager->endSpeechRecognition(32);
    iat.say(std::nullopt, 3);
    run();
    host.calls.clear();
    manager->endSpeechRecognition(32);
    iat.say(std::nullopt, 3);  // the service answers its second end with another final
    run();
    EXPECT_EQ(host.calls, (Strings{"hide", "record-end", "rpd:"}));
    EXPECT_EQ(iat.calls, (Strings{"begin", "end", "end"}));
}

TEST_F(SessionFixture, AClosingResultInMidSessionIsOutputOnceInFullAtTheEnd) {
    manager->startSpeechRecognition(7, 31);
    iat.say("first minute ", 2);
    iat.say(std::nullopt, 3);  // the 55 s roll-over
    iat.say("second minute", 2);
    run();
    EXPECT_TRUE(host.outputs().empty());
    manager->endSpeechRecognition(32);
    iat.say(std::nullopt, 3);
    iat.say(std::nullopt, 3);
    run();
    EXPECT_EQ(host.outputs(), Strings{"paste:first minute second minute"});
}

TEST_F(SessionFixture, AnUnreachableChatServiceKeepsTheTextInThePanel) {
    host.model = 22;
    manager->startSpeechRecognition(7, 23);
    iat.say("ask the bot", 2);
    manager->endSpeechRecognition(24);
    iat.say(std::nullopt, 3);
    run();
    ASSERT_EQ(host.chats.size(), 1u);
    host.calls.clear();
    host.chats[0](false);
    ASSERT_EQ(host.calls.size(), 3u);
    EXPECT_EQ(host.calls[0].rfind("toast:", 0), 0u);
    EXPECT_EQ(host.calls[1], "panel:1");
    EXPECT_EQ(host.panelText, "ask the bot");
    EXPECT_TRUE(host.outputs().empty()) << "nothing pasted in its place";

    // Once a newer session owns the panel, only the toast is left.
    manager->startSpeechRecognition(7, 23);
    iat.say("next", 2);
    manager->endSpeechRecognition(24);
    iat.say(std::nullopt, 3);
    run();
    host.calls.clear();
    host.chats[1](true);
    EXPECT_TRUE(host.calls.empty());
    manager->startSpeechRecognition(16, 31);
    run();
    host.calls.clear();
    host.chats[1](false);
    ASSERT_EQ(host.calls.size(), 1u);
    EXPECT_EQ(host.panelText, "");
}

TEST_F(SessionFixture, NoSessionYetAndAManagerGoneWithResultsQueued) {
    // A release before any session: the panel hides, the recorder has nothing to finish.
    manager->endSpeechRecognition(32);
    EXPECT_EQ(host.calls, (Strings{"hide", "record-end"}));

    manager->startSpeechRecognition(7, 31);
    std::thread speaker([this] { iat.say("late", 3); });
    speaker.join();
    manager.reset();
    EXPECT_EQ(iat.delagate(), nullptr);
    iat.say("after", 2);
    run();  // the queued result finds nobody
    EXPECT_TRUE(host.outputs().empty());
}

// The session's recording through the real recorder: PCM from the mouse's link until the end,
// nothing after it.
struct RecordingHost : test::RecordingVoiceSessionHost {
    HXAudioObjectManager recorder{HXSanboxFileManager::sharedManager(),
                                  [] { return std::string("2026-12-14 23:30:00"); }, nullptr};
    void beginRecord() override { recorder.beginRecord(); }
    void endRecord() override { recorder.endRecord(); }
};

TEST(AudioMonitorServiceManger, LatePcmOfAFinishedSessionIsNeitherRecordedNorSent) {
    test::TempHome home;
    test::AsrServiceWorld world;
    RecordingHost host;
    auto c = world.collaborators();
    c.recordPcm = [&host](const Bytes& pcm) { host.recorder.writePcmData(pcm); };
    test::ScriptedAsrService iat(c);
    host.services = {{1, &iat}};
    AudioMonitorServiceManger manager(host, world.dispatch);

    world.item->deviceConnectionMode = 2;
    manager.startSpeechRecognition(7, 31);
    auto consumer = world.link;
    ASSERT_TRUE(consumer);
    for (int i = 0; i < 4; ++i) consumer(Bytes(240, 1), false);
    manager.endSpeechRecognition(32);
    EXPECT_FALSE(world.link);
    consumer(Bytes(240, 2), true);  // the mouse's tail after the release
    manager.startSpeechRecognition(7, 31);
    consumer(Bytes(240, 3), false);  // the old consumer, into the new session
    manager.endSpeechRecognition(32);

    EXPECT_EQ(iat.received.size(), 4u);
    namespace fs = std::filesystem;
    EXPECT_EQ(fs::file_size(home.documents() / "Audio" / "2026-12-14 23:30:00.wav"), 44u + 960);
    EXPECT_EQ(fs::file_size(home.documents() / "Audio" / "2026-12-14 23:30:00-2.wav"), 44u);
}

// A session whose speech service has no settings ends at its start: the user is told the
// language is not set up, and nothing is shown, recorded, sent or output, for every service
// and every voice function.
TEST(AudioMonitorServiceManger, AServiceWithoutSettingsEndsTheSessionAtOnce) {
    test::StreamingWorld world;
    world.settings.clear();
    HXiFlyWebApiAsrService iat(world.base(), world.links());
    HXAIUIWebApiAsrService aiui(world.base(), world.links());
    MicrosoftAsrServices::Collaborators sdkSide;
    static_cast<AudioAsrSuperService::Collaborators&>(sdkSide) = world.base();
    sdkSide.setting = [](const std::string&) { return std::string(); };
    MicrosoftAsrServices sdk(sdkSide);
    test::RecordingVoiceSessionHost host;
    host.services = {{1, &iat}, {4, &aiui}, {5, &sdk}};
    AudioMonitorServiceManger manager(host, world.dispatch);
    const Strings atStart = {std::string("toast:") + AudioAsrSuperService::kNotSetUpKey + ":2",
                             "overlay-off", "hide"};
    for (int64_t type : {1, 4, 5}) {
        for (int32_t function : {7, 8, 16, 23}) {
            SCOPED_TRACE(fmt::format("ASR type {}, function {}", type, function));
            host.asrType = type;
            host.calls.clear();
            manager.startSpeechRecognition(function, 31);
            EXPECT_EQ(host.calls, atStart);
            EXPECT_FALSE(manager.running());
            EXPECT_FALSE(world.link) << "no audio is taken";
            manager.endSpeechRecognition(32);
            world.dispatch.advance(60);
            EXPECT_TRUE(host.outputs().empty());
            EXPECT_EQ(std::count(host.calls.begin(), host.calls.end(), "record"), 0)
                << "no session recording";
        }
    }
    EXPECT_TRUE(world.fakeClient.connections().empty()) << "no request";
    EXPECT_TRUE(world.toasts.empty()) << "no network-failure toast";
}

}  // namespace
}  // namespace mivora

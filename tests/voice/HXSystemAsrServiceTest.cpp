/*
 * Tests the system speech recognition service end to end on virtual time, with a scripted
 * recogniser, a fake audio input and a delegate that rebuilds the panel text the way the
 * dispatcher does. World holds every collaborator the service is given and assembles them into
 * Collaborators. begin sets the delegate and session number and starts recognition; release ends
 * recognition and closes the PCM source. Each report reaches the delegate as a text/type@session
 * string, so tests check the exact order of partial replacements and closing reports.
 */
#include <gtest/gtest.h>

#include "core/HXMouseInfoItem.h"
#include "fakes/FakeAudioInput.h"
#include "fakes/FakePermissionProbe.h"
#include "fakes/ManualDispatch.h"
#include "fakes/ScriptedSpeechRecognizer.h"
#include "voice/HXAudioQueueCapture.h"
#include "voice/HXSystemAsrService.h"

namespace mivora {
namespace {

using Bytes = std::vector<uint8_t>;

// The dispatcher's side, reduced to what decides the output: type 1 replaces the previous
// partial piece, 2 appends, 3 appends and outputs the whole panel text.
struct PanelDelegate : AudioAsrSuperServiceDelegate {
    // Type 1 removes the previous piece if the panel still ends with it and puts the new text in
    // its place, so a partial "a b" replaces "a" instead of following it. Types 2 and 3 append and
    // clear the piece, and type 3 also records the whole panel as one output. Every call is logged
    // as text/type@session.
    void backAudioIdentificationText(const std::optional<std::string>& text, int64_t type,
                                     uint64_t session) override {
        const std::string t = text.value_or("");
        got.push_back(t + "/" + std::to_string(type) + "@" + std::to_string(session));
        if (type == 1) {
            if (!piece.empty() && panel.size() >= piece.size() &&
                panel.compare(panel.size() - piece.size(), piece.size(), piece) == 0) {
                panel.erase(panel.size() - piece.size());
            }
            panel += t;
            piece = t;
        } else if (type == 2 || type == 3) {
            panel += t;
            piece.clear();
            if (type == 3) outputs.push_back(panel);
        }
    }
    std::vector<std::string> got;
    std::vector<std::string> outputs;
    // panel is the text built so far; piece is the last type-1 text, which the next type-1 text
    // may replace.
    std::string panel, piece;
};

// Everything the service touches, on virtual time.
struct World {
    test::ManualDispatch dispatch;
    // Recogniser that has a model only for en.
    test::ScriptedSpeechRecognizer recognizer{dispatch, {"en"}};
    test::FakeAudioInput input;
    std::shared_ptr<HXMouseInfoItem> item = std::make_shared<HXMouseInfoItem>();
    std::string language = "en_us";
    bool speech = true, microphone = true, hasMicrophone = true;
    int authPages = 0;
    AudioAsrSuperService::PcmConsumer link;
    std::vector<Bytes> recorded, metered;
    std::vector<std::string> toasts;
    PanelDelegate panel;

    // Mode 2 is the device path, where PCM arrives through linkPcm; tests set 1 for the microphone
    // capture.
    World() { item->deviceConnectionMode = 2; }

    HXSystemAsrService::Collaborators collaborators() {
        HXSystemAsrService::Collaborators c;
        c.mouseInfoItem = [this] { return item; };
        c.audioLanguage = [this] { return language; };
        c.microphoneAllowed = [this] { return microphone; };
        c.openAuthWebView = [this] { ++authPages; };
        // On the device path the service hands its PCM consumer here; an empty link means no
        // source was opened.
        c.linkPcm = [this](AudioAsrSuperService::PcmConsumer consumer) {
            link = std::move(consumer);
        };
        // Each capture runs on the fake input and the same dispatcher, so microphone buffers wait
        // for runPending.
        c.makeCapture = [this] { return std::make_unique<HXAudioQueueCapture>(input, dispatch); };
        c.recordPcm = [this](const Bytes& pcm) { recorded.push_back(pcm); };
        c.recognizer = &recognizer;
        c.dispatch = &dispatch;
        c.speechAllowed = [this] { return speech; };
        c.hasMicrophone = [this] { return hasMicrophone; };
        c.toast = [this](const std::string& key, int64_t seconds) {
            toasts.push_back(key + "/" + std::to_string(seconds));
        };
        c.meterLevel = [this](const Bytes& pcm) { metered.push_back(pcm); };
        return c;
    }

    // A session as the dispatcher runs it: delegate and session number, then the start.
    void begin(HXSystemAsrService& service, uint64_t session = 1) {
        service.setDelagate(&panel, session);
        service.beginAsrRecognition();
    }
    // The key's release as the dispatcher ends it.
    void release(HXSystemAsrService& service) {
        // endAsrRecognition queues its clean-up on the dispatcher, which the runPending below then
        // runs.
        service.endAsrRecognition();
        service.closePcmSource();
        dispatch.runPending();
    }
};

TEST(HXSystemAsrService, PartialsShowTheWholeTextAndTheFinalOutputsItOnce) {
    struct Case {
        std::vector<std::string> partials;
        std::string final;
        std::vector<std::string> reports;
        std::string output;
    } cases[] = {
        // The final report adds nothing to what the partials showed.
        {{"a", "a b", "a b c"}, "a b c", {"a/1@1", "a b/1@1", "a b c/1@1", "/3@1"}, "a b c"},
        // A final that heard one more word shows it before closing.
        {{"a", "a b"}, "a b c", {"a/1@1", "a b/1@1", "a b c/1@1", "/3@1"}, "a b c"},
        // Released before any speech: nothing to paste.
        {{}, "", {"/3@1"}, ""},
    };
    // Partials replace each other on the panel. At release the final is reported as one more
    // type-1 text only when it differs from the last partial ("a b" then "a b c"), and an equal
    // final adds no report. The empty type-3 report adds nothing but outputs the panel, which is
    // empty when nothing was heard.
    for (const Case& c : cases) {
        World world;
        HXSystemAsrService service(world.collaborators());
        world.begin(service);
        auto task = world.recognizer.last();
        ASSERT_TRUE(task);
        // The recognition request asks for partial results.
        EXPECT_TRUE(task->options.partialResults);
        for (const auto& p : c.partials) task->partial(p);
        world.dispatch.runPending();
        world.release(service);
        // Release ends the task's audio and drops the service's task before the final arrives.
        EXPECT_TRUE(task->audioEnded());
        EXPECT_FALSE(service.hasRecognitionTask());
        task->final(c.final);
        world.dispatch.runPending();
        EXPECT_EQ(world.panel.got, c.reports);
        EXPECT_EQ(world.panel.outputs, std::vector<std::string>{c.output});

        // The final's own end and a second release find nothing left to clean up.
        world.release(service);
        // endAudio stays at one call, and no further report or new task follows.
        EXPECT_EQ(task->endAudioCalls(), 1);
        EXPECT_EQ(world.panel.got.size(), c.reports.size());
        EXPECT_EQ(world.recognizer.tasks.size(), 1u);
    }
}

TEST(HXSystemAsrService, AnErrorClosesTheSessionWithTheTextItCameWith) {
    World world;
    HXSystemAsrService service(world.collaborators());
    world.begin(service);
    auto task = world.recognizer.last();
    task->partial("open the");
    // The error's text is shown as a last partial and the session closes with it; the final that
    // comes after the error is not reported.
    task->fail("audio stopped", "open the door");
    task->final("ignored after the error");
    world.dispatch.runPending();
    EXPECT_EQ(world.panel.got,
              (std::vector<std::string>{"open the/1@1", "open the door/1@1", "/3@1"}));
    EXPECT_EQ(world.panel.outputs, std::vector<std::string>{"open the door"});
    // The session's end still ends the stream's audio.
    EXPECT_TRUE(service.hasRecognitionTask());
    world.release(service);
    EXPECT_TRUE(task->audioEnded());
}

TEST(HXSystemAsrService, DevicePcmFeedsTheRecogniserAndTheMeterButNotTheSessionFile) {
    World world;
    HXSystemAsrService service(world.collaborators());
    world.begin(service);
    ASSERT_TRUE(world.link);
    // Both buffers reach the recogniser in order and each reaches the meter, but recordPcm is
    // never called.
    world.link(Bytes(240, 7), false);
    world.link(Bytes(240, 8), true);
    auto task = world.recognizer.last();
    Bytes expected(240, 7);
    expected.insert(expected.end(), 240, 8);
    EXPECT_EQ(task->audio(), expected);
    EXPECT_EQ(world.metered.size(), 2u);
    EXPECT_TRUE(world.recorded.empty()) << "the session file must keep only its header";
}

TEST(HXSystemAsrService, MicrophonePcmGoesThroughTheSameMeterAsTheDevicePath) {
    World world;
    world.item->deviceConnectionMode = 1;
    HXSystemAsrService service(world.collaborators());
    world.begin(service);
    ASSERT_TRUE(service.audioQueueCapture());
    // A microphone buffer reaches the recogniser and the meter only after the dispatcher runs.
    ASSERT_TRUE(world.input.feed(1280, 3));
    world.dispatch.runPending();
    EXPECT_EQ(world.recognizer.last()->audio(), Bytes(1280, 3));
    ASSERT_EQ(world.metered.size(), 1u);
    EXPECT_EQ(world.metered[0], Bytes(1280, 3));
    EXPECT_TRUE(world.recorded.empty());
    world.release(service);
    // Release stops the input stream.
    EXPECT_TRUE(world.input.last()->stopped);
}

TEST(HXSystemAsrService, WhatStopsASessionBeforeItListens) {
    struct Case {
        const char* name;
        std::string language;
        bool speech, microphone, hasMicrophone;
        int64_t mode;
        std::string toast;  // key/seconds, "" for none
        int authPages;
        bool task;
    } cases[] = {
        {"no model for the language", "zh_cn", true, true, true, 2,
         std::string(HXSystemAsrService::kNotAvailableKey) + "/2", 0, false},
        {"speech recognition not allowed", "en", false, true, true, 2, "", 1, false},
        {"microphone not allowed", "en", true, false, true, 1, "", 1, true},
        {"no microphone", "en", true, true, false, 1,
         std::string(HXSystemAsrService::kNoMicrophoneKey) + "/1", 0, true},
    };
    // With no model for the language, only a toast shown for 2 seconds appears. A refused speech
    // permission opens the auth page. On the microphone path a refused permission opens the page
    // and a missing microphone gives a toast, with the recognition task already made. No case
    // opens a source or capture or outputs text.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World world;
        world.language = c.language;
        world.speech = c.speech;
        world.microphone = c.microphone;
        world.hasMicrophone = c.hasMicrophone;
        world.item->deviceConnectionMode = c.mode;
        HXSystemAsrService service(world.collaborators());
        world.begin(service);
        EXPECT_FALSE(world.link);
        EXPECT_FALSE(service.audioQueueCapture());
        EXPECT_EQ(world.authPages, c.authPages);
        EXPECT_EQ(world.toasts,
                  c.toast.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.toast});
        EXPECT_EQ(service.hasRecognitionTask(), c.task);
        world.release(service);
        world.dispatch.runPending();
        EXPECT_TRUE(world.panel.outputs.empty());
    }
}

// The application's own checks on the microphone path: the capture-source query comes first,
// so a computer without a source hears so and is not sent to the permission page, whatever
// the permission check would say.
TEST(HXSystemAsrService, TheApplicationsChecksTellNoMicrophoneBeforeAskingThePermission) {
    World world;
    // The fake probe answers the system checks, with the microphone permission denied.
    test::FakePermissionProbe probe;
    probe.hasSource = false;
    probe.microphone = PermissionProbe::kDenied;
    world.item->deviceConnectionMode = 1;
    const auto system = HXSystemAsrService::Collaborators::system();
    auto c = world.collaborators();
    c.hasMicrophone = system.hasMicrophone;
    c.microphoneAllowed = system.microphoneAllowed;
    HXSystemAsrService service(c);
    // Stdout is captured to find the no-microphone log line.
    testing::internal::CaptureStdout();
    world.begin(service);
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("暂无麦克风设备"), std::string::npos) << log;
    EXPECT_EQ(world.toasts,
              std::vector<std::string>{std::string(HXSystemAsrService::kNoMicrophoneKey) + "/1"});
    EXPECT_EQ(world.authPages, 0);
    // Only the capture-source query ran; the microphone permission was never asked.
    EXPECT_EQ(probe.asked, std::vector<std::string>{"capture"});
    EXPECT_FALSE(service.audioQueueCapture());
    world.release(service);

    // With a source, the permission decides.
    probe.hasSource = true;
    probe.asked.clear();
    world.toasts.clear();
    world.begin(service, 2);
    // With a source, the denied permission opens the auth page and no toast is shown.
    EXPECT_EQ(probe.asked, (std::vector<std::string>{"capture", "microphone"}));
    EXPECT_EQ(world.authPages, 1);
    EXPECT_TRUE(world.toasts.empty());
    world.release(service);
}

TEST(HXSystemAsrService, TheDictationLanguageNamesTheLocale) {
    // english maps to en, while en_us and en are passed on as given.
    for (auto [language, locale] : {std::pair{"english", "en"}, {"en_us", "en_us"}, {"en", "en"}}) {
        World world;
        world.language = language;
        HXSystemAsrService service(world.collaborators());
        world.begin(service);
        ASSERT_TRUE(world.recognizer.last()) << language;
        EXPECT_EQ(world.recognizer.last()->locale, locale);
    }
}

TEST(HXSystemAsrService, ARecogniserThatEndsWhileTheKeyIsHeldIsRestartedAndTheTextsJoined) {
    World world;
    HXSystemAsrService service(world.collaborators());
    world.begin(service);
    auto first = world.recognizer.last();
    world.link(Bytes(640, 1), false);
    first->partial("open the");
    first->final("open the window");  // ended by itself: a length limit, say
    world.dispatch.runPending();
    // A stream that ended by itself after taking audio while the key is held gets a new task, and
    // nothing is output yet.
    ASSERT_EQ(world.recognizer.tasks.size(), 2u) << "no new stream for the rest of the press";
    auto second = world.recognizer.last();
    EXPECT_TRUE(world.panel.outputs.empty()) << "nothing is output while the key is held";

    // New audio goes only to the second task.
    world.link(Bytes(640, 2), false);
    EXPECT_EQ(second->audio(), Bytes(640, 2));
    EXPECT_EQ(first->audio(), Bytes(640, 1));
    second->partial("and");
    world.dispatch.runPending();
    world.release(service);
    second->final("and search");
    world.dispatch.runPending();
    // The second task's texts follow the first final after a space, and the single output at
    // release holds the joined text.
    EXPECT_EQ(world.panel.got, (std::vector<std::string>{
                                   "open the/1@1", "open the window/1@1", "open the window and/1@1",
                                   "open the window and search/1@1", "/3@1"}));
    EXPECT_EQ(world.panel.outputs, std::vector<std::string>{"open the window and search"});
}

TEST(HXSystemAsrService, AStreamThatTookNoAudioIsNotRestarted) {
    World world;
    HXSystemAsrService service(world.collaborators());
    world.begin(service);
    // A final from a stream that took no audio closes the session at once, with no new task, and
    // clears the PCM link.
    world.recognizer.last()->final("");
    world.dispatch.runPending();
    EXPECT_EQ(world.recognizer.tasks.size(), 1u);
    EXPECT_EQ(world.panel.got, std::vector<std::string>{"/3@1"});
    EXPECT_FALSE(world.link) << "the final's own end closes the source";
}

TEST(HXSystemAsrService, ALateFinalKeepsItsSessionAndLeavesTheNextStreamAlone) {
    World world;
    HXSystemAsrService service(world.collaborators());
    world.begin(service, 1);
    auto first = world.recognizer.last();
    first->partial("hello");
    world.dispatch.runPending();
    world.release(service);

    world.begin(service, 2);
    auto second = world.recognizer.last();
    ASSERT_NE(first, second);
    first->final("hello");  // the first session's final comes only now
    world.dispatch.runPending();
    // The late final is reported under session 1 and leaves session 2's task, its audio and its
    // link untouched.
    EXPECT_EQ(world.panel.got, (std::vector<std::string>{"hello/1@1", "/3@1"}));
    EXPECT_TRUE(service.hasRecognitionTask()) << "the late final ended the new session";
    EXPECT_FALSE(second->audioEnded());
    world.link(Bytes(2, 1), false);
    EXPECT_EQ(second->audio(), Bytes(2, 1));
}

TEST(HXSystemAsrService, AStartBeforeTheQueuedCleanUpKeepsItsStream) {
    World world;
    HXSystemAsrService service(world.collaborators());
    world.begin(service, 1);
    auto first = world.recognizer.last();
    service.endAsrRecognition();  // clean-up queued, not run yet
    world.begin(service, 2);      // ends the first stream itself
    EXPECT_TRUE(first->audioEnded());
    world.dispatch.runPending();  // the queued clean-up finds another stream
    EXPECT_TRUE(service.hasRecognitionTask());
    EXPECT_FALSE(world.recognizer.last()->audioEnded());
}

TEST(HXSystemAsrService, ResultsAndCleanUpQueuedForAGoneServiceFindNobody) {
    World world;
    auto service = std::make_unique<HXSystemAsrService>(world.collaborators());
    world.begin(*service);
    auto task = world.recognizer.last();
    task->partial("late");
    service->endAsrRecognition();  // clean-up queued
    service.reset();
    // Results and clean-up queued before the service was destroyed reach no delegate.
    world.dispatch.runPending();
    EXPECT_TRUE(world.panel.got.empty());
}

TEST(HXSystemAsrService, ARecogniserThatKeepsEndingIsRenewedOnlyForNewAudio) {
    // A recogniser that lies about being done after every buffer gets one new stream per
    // buffer of the held key, never a loop of its own making.
    World world;
    HXSystemAsrService service(world.collaborators());
    world.begin(service);
    // Each buffer followed by a final that took it yields one restart, so the first task plus five
    // restarts make six.
    for (int i = 0; i < 5; ++i) {
        world.link(Bytes(640, static_cast<uint8_t>(i)), false);
        world.recognizer.last()->final("w" + std::to_string(i));
        world.dispatch.runPending();
    }
    EXPECT_EQ(world.recognizer.tasks.size(), 6u);
    world.recognizer.last()->final("");  // took no audio: the session closes here
    world.dispatch.runPending();
    EXPECT_EQ(world.recognizer.tasks.size(), 6u);
    // The five finals are joined with spaces into the single output.
    EXPECT_EQ(world.panel.outputs, std::vector<std::string>{"w0 w1 w2 w3 w4"});
}

}  // namespace
}  // namespace mivora

/*
 * Drives MicrosoftAsrServices against a scripted speech SDK, a fake audio input and a manually run
 * dispatcher. It checks how the settings become the SDK configuration, how recogniser events
 * become delegate results, and how PCM reaches the push stream. World owns every fake and builds
 * the Collaborators hooks, each of which writes into a World field, so a test reads counters and
 * recordings straight off World after calling the service. Every test starts a session through
 * begin, which sets the delegate and the session id before recognition starts, and ends it with
 * endAsrRecognition before starting the next one.
 */
#include <gtest/gtest.h>

#include <thread>

#include "core/HXMouseInfoItem.h"
#include "fakes/FakeAudioInput.h"
#include "fakes/ManualDispatch.h"
#include "fakes/ScriptedSpeechSdk.h"
#include "voice/HXAudioQueueCapture.h"
#include "voice/MicrosoftAsrServices.h"

namespace mivora {
namespace {

using Bytes = std::vector<uint8_t>;

// Formats each result as text/type@session, with "<absent>" for a missing text, so one string
// comparison checks all three values; the mutex is needed because the threaded test fires
// recognising events off the main thread.
struct RecordingDelegate : AudioAsrSuperServiceDelegate {
    void backAudioIdentificationText(const std::optional<std::string>& text, int64_t type,
                                     uint64_t session) override {
        std::lock_guard lock(mutex);
        got.push_back(text.value_or("<absent>") + "/" + std::to_string(type) + "@" +
                      std::to_string(session));
    }
    std::mutex mutex;
    std::vector<std::string> got;
};

struct World {
    test::ManualDispatch dispatch;
    test::ScriptedSpeechSdk sdk;
    test::FakeAudioInput input;
    std::shared_ptr<HXMouseInfoItem> item = std::make_shared<HXMouseInfoItem>();
    std::map<std::string, std::string> settings = {
        {MicrosoftAsrServices::kSubscriptionKeySetting, "0123456789abcdef0123456789abcdef"},
        {MicrosoftAsrServices::kRegionSetting, "southeastasia"}};
    // The hooks read ptt and microphone at each call, so a test can flip them between two sessions
    // of one service.
    bool ptt = false, microphone = true;
    int authPages = 0, captures = 0;
    // Holds the consumer the service hands to linkPcm; tests call it to push PCM as the outside
    // source would, and it is empty again once a session ends.
    AudioAsrSuperService::PcmConsumer link;
    std::vector<Bytes> recorded;
    RecordingDelegate delegate;

    // Mode 2 is the path where PCM comes in through linkPcm and no capture is made, as the
    // Bluetooth test shows; the microphone test switches to 1.
    World() { item->deviceConnectionMode = 2; }

    MicrosoftAsrServices::Collaborators collaborators() {
        MicrosoftAsrServices::Collaborators c;
        c.mouseInfoItem = [this] { return item; };
        c.audioLanguage = [] { return std::string("en-US"); };
        c.microphoneAllowed = [this] { return microphone; };
        c.openAuthWebView = [this] { ++authPages; };
        c.linkPcm = [this](AudioAsrSuperService::PcmConsumer consumer) {
            link = std::move(consumer);
        };
        c.makeCapture = [this] {
            ++captures;
            return std::make_unique<HXAudioQueueCapture>(input, dispatch);
        };
        c.recordPcm = [this](const Bytes& pcm) { recorded.push_back(pcm); };
        c.sdk = &sdk;
        // operator[] inserts an empty value for a name that was never set, so such a setting reads
        // as empty instead of failing.
        c.setting = [this](const std::string& name) { return settings[name]; };
        c.enablePtt = [this] { return ptt; };
        return c;
    }

    // The delegate and session id are set before recognition starts so that events of this session
    // carry that id.
    void begin(MicrosoftAsrServices& service, uint64_t session = 1) {
        service.setDelagate(&delegate, session);
        service.beginAsrRecognition();
    }
};

TEST(MicrosoftAsrServices, SetsUpTheSdkFromTheSettingsAndTheDictationLanguage) {
    World world;
    MicrosoftAsrServices service(world.collaborators());
    world.begin(service);
    ASSERT_EQ(world.sdk.recognizers.size(), 1u);
    auto& config = *world.sdk.configurations.at(0);
    EXPECT_EQ(config.key, "0123456789abcdef0123456789abcdef");
    EXPECT_EQ(config.region, "southeastasia");
    EXPECT_EQ(config.language, "en-US");
    auto recognizer = world.sdk.recognizers[0];
    EXPECT_EQ(recognizer->stream, world.sdk.streams.at(0));
    EXPECT_EQ(recognizer->starts, 1);
    // Together the four handler lists hold four entries, covering the recognising, recognised,
    // canceled and session-stopped events.
    EXPECT_EQ(recognizer->recognizing.size() + recognizer->recognized.size() +
                  recognizer->canceled.size() + recognizer->sessionStopped.size(),
              4u);
}

// Type 1 is a partial text, 2 a final one and 3 the session end. Without push-to-talk the text
// goes through deleteCharacters, so "Hello, world." becomes "Hello world"; with it the text passes
// unchanged. A canceled event and recognised events with reason 0 or 1 report nothing, punctuation
// alone gives an empty string, and an empty partial gives an absent text.
TEST(MicrosoftAsrServices, EventsBecomeResults) {
    struct Case {
        bool ptt;
        std::function<void(test::ScriptedSpeechSdk::Recognizer&)> fire;
        std::vector<std::string> got;
    } cases[] = {
        {false, [](auto& r) { r.fireRecognizing("Hello, world."); }, {"Hello world/1@1"}},
        {true, [](auto& r) { r.fireRecognizing("Hello, world."); }, {"Hello, world./1@1"}},
        {false, [](auto& r) { r.fireRecognized("Open it, please."); }, {"Open it please/2@1"}},
        {true, [](auto& r) { r.fireRecognized("Open it, please."); }, {"Open it, please./2@1"}},
        {false, [](auto& r) { r.fireRecognized("noise", 0); }, {}},
        {false, [](auto& r) { r.fireRecognized("no match", 1); }, {}},
        {false, [](auto& r) { r.fireCanceled("connection lost"); }, {}},
        {false, [](auto& r) { r.fireSessionStopped(); }, {"/3@1"}},
        // Punctuation alone leaves an empty text.
        {false, [](auto& r) { r.fireRecognized("?!"); }, {"/2@1"}},
        {false, [](auto& r) { r.fireRecognizing(""); }, {"<absent>/1@1"}},
    };
    for (auto& c : cases) {
        // A fresh World per case keeps one case's results out of the next case's delegate.
        World world;
        world.ptt = c.ptt;
        MicrosoftAsrServices service(world.collaborators());
        world.begin(service);
        c.fire(*world.sdk.recognizers.at(0));
        EXPECT_EQ(world.delegate.got, c.got);
    }
}

TEST(MicrosoftAsrServices, BluetoothPcmIsRecordedMeteredAndPushedWithoutACapture) {
    World world;
    MicrosoftAsrServices service(world.collaborators());
    world.begin(service);
    // No capture is made, because in this connection mode PCM arrives through the link.
    EXPECT_EQ(world.captures, 0);
    ASSERT_TRUE(world.link);
    // Two 240-byte chunks filled with 1 and 2 must reach the push stream in order, as one 480-byte
    // run.
    world.link(Bytes(240, 1), false);
    world.link(Bytes(240, 2), true);
    auto stream = world.sdk.streams.at(0);
    Bytes both(240, 1);
    both.insert(both.end(), 240, 2);
    EXPECT_EQ(stream->written, both);
    EXPECT_EQ(world.recorded.size(), 2u);  // the session file and the level meter

    // Ending closes the push stream, stops the recogniser once and clears the link, so later PCM
    // has nowhere to go.
    service.endAsrRecognition();
    EXPECT_TRUE(stream->closed);
    EXPECT_EQ(world.sdk.recognizers[0]->stops, 1);
    EXPECT_EQ(world.captures, 0);
    EXPECT_FALSE(world.link);
}

TEST(MicrosoftAsrServices, TheMicrophonePathAsksForThePermission) {
    World world;
    world.item->deviceConnectionMode = 1;
    world.microphone = false;
    MicrosoftAsrServices service(world.collaborators());
    world.begin(service);
    // With permission refused, the auth page opens once and no capture starts.
    EXPECT_EQ(world.authPages, 1);
    EXPECT_EQ(world.captures, 0);

    world.microphone = true;
    // Session 2 on the same service retries once permission is granted, and now exactly one
    // capture is made.
    world.begin(service, 2);
    ASSERT_EQ(world.captures, 1);
    ASSERT_TRUE(world.input.feed(1280, 4));
    // The capture hands its buffer on through the dispatcher, so nothing reaches the stream until
    // the pending work runs.
    world.dispatch.runPending();
    EXPECT_EQ(world.sdk.streams.back()->written, Bytes(1280, 4));
    service.endAsrRecognition();
    EXPECT_TRUE(world.input.last()->stopped);
    EXPECT_EQ(service.audioQueueCapture(), nullptr);
}

TEST(MicrosoftAsrServices, AFailedSetUpPushesNothingIntoTheLastSessionsStream) {
    struct Case {
        const char* name;
        std::function<void(World&)> breakIt;
        size_t configurations;
        bool configured;  // only missing settings keep the dispatcher from starting it
    } cases[] = {
        {"configuration refused", [](World& w) { w.sdk.refuseConfiguration = true; }, 1, true},
        {"stream refused", [](World& w) { w.sdk.refuseStream = true; }, 2, true},
        {"recogniser refused", [](World& w) { w.sdk.refuseRecognizer = true; }, 2, true},
        {"no key", [](World& w) { w.settings[MicrosoftAsrServices::kSubscriptionKeySetting] = ""; },
         1, false},
        {"no region", [](World& w) { w.settings[MicrosoftAsrServices::kRegionSetting] = ""; }, 1,
         false},
    };
    // Session 1 succeeds and is ended so its stream is closed, then one collaborator is broken and
    // session 2 begins. A refused configuration adds no entry, so the count stays 1, while a
    // refused stream or recogniser still adds a second configuration. A missing key or region
    // makes isConfigured false, so no configuration is tried.
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        World world;
        MicrosoftAsrServices service(world.collaborators());
        EXPECT_TRUE(service.isConfigured());
        world.begin(service);
        auto first = world.sdk.streams.at(0);
        service.endAsrRecognition();
        ASSERT_TRUE(first->closed);

        c.breakIt(world);
        EXPECT_EQ(service.isConfigured(), c.configured);
        world.begin(service, 2);
        EXPECT_EQ(world.sdk.configurations.size(), c.configurations);
        EXPECT_FALSE(service.hasPushStream());
        EXPECT_FALSE(service.hasRecognizer());
        ASSERT_TRUE(world.link) << "the source still runs for the recording and the level";
        // The source still delivers PCM to recordPcm, which gives one entry, but none of it may go
        // into session 1's closed stream.
        world.link(Bytes(240, 9), false);
        EXPECT_EQ(first->writesAfterClose, 0);
        EXPECT_EQ(world.recorded.size(), 1u);
        service.endAsrRecognition();
        EXPECT_EQ(world.sdk.recognizers.at(0)->stops, 1) << "the old recogniser stopped twice";
    }
}

// The first recogniser's session end arrives after session 2 has begun and still reports session
// 1, so each recogniser keeps the session id it was made under.
TEST(MicrosoftAsrServices, LateEventsKeepTheirSession) {
    World world;
    MicrosoftAsrServices service(world.collaborators());
    world.begin(service, 1);
    auto first = world.sdk.recognizers.at(0);
    service.endAsrRecognition();
    world.begin(service, 2);
    first->fireSessionStopped();
    world.sdk.recognizers.at(1)->fireRecognized("now");
    EXPECT_EQ(world.delegate.got, (std::vector<std::string>{"/3@1", "now/2@2"}));
}

TEST(MicrosoftAsrServices, DeleteCharactersRemovesUnicodePunctuationOnly) {
    struct Case {
        std::optional<std::string> in, out;
    } cases[] = {
        {std::nullopt, std::nullopt},
        {"", std::nullopt},
        {"Hello, world.", "Hello world"},
        {"¿Qué? ¡Sí!", "Qué Sí"},
        {"你好，世界。", "你好世界"},
        {"a-b_c (d) «e» \"f\" 'g'", "abc d e f g"},
        {"$5 + 3 = 8 ~ @home #1", "$5 + 3 = 8 ~ home 1"},  // symbols stay, @ and # are punctuation
        {"\xff,bad\xe4",
         "\xff"
         "bad\xe4"},  // bytes that are not UTF-8 stay
        {",", ""},
    };
    // An absent or empty input gives an absent result, while punctuation alone gives an empty
    // string. Unicode punctuation such as inverted marks, full-width CJK marks and guillemets is
    // removed, symbols such as $ + = ~ stay, and bytes that do not decode as UTF-8 pass through.
    for (const auto& c : cases) {
        EXPECT_EQ(MicrosoftAsrServices::deleteCharacters(c.in), c.out) << c.in.value_or("<absent>");
    }
}

TEST(MicrosoftAsrServices, SelectableOnlyWhereTheSdkExists) {
    {
        test::ScriptedSpeechSdk sdk;
        // isAvailable follows the lifetime of a ScriptedSpeechSdk: it is true while one exists in
        // this scope and false once it is destroyed.
        EXPECT_TRUE(MicrosoftAsrServices::isAvailable());
    }
    EXPECT_FALSE(MicrosoftAsrServices::isAvailable()) << "this platform has no backend";
    // Without the scripted SDK, the shared backend refuses to create a configuration.
    EXPECT_FALSE(SpeechSdk::shared().speechConfiguration("k", "r"));
}

TEST(MicrosoftAsrServices, EventsFromAnotherThreadAndAfterTheServiceIsGone) {
    World world;
    auto service = std::make_unique<MicrosoftAsrServices>(world.collaborators());
    world.begin(*service);
    auto recognizer = world.sdk.recognizers.at(0);
    // Recognising events fire from a second thread while PCM is pushed from this one, and the
    // delegate must still see every one of the 200 results.
    std::thread sdkThread([&] {
        for (int i = 0; i < 200; ++i) recognizer->fireRecognizing("a, b");
    });
    for (int i = 0; i < 200; ++i) world.link(Bytes(2, 1), false);
    sdkThread.join();
    EXPECT_EQ(world.delegate.got.size(), 200u);
    EXPECT_EQ(world.delegate.got.back(), "a b/1@1");
    // Destroying the service while its recogniser lives on checks that later events reach no
    // delegate.
    service.reset();
    recognizer->fireSessionStopped();  // the SDK outlives the service
    EXPECT_EQ(world.delegate.got.size(), 200u);
}

}  // namespace
}  // namespace mivora

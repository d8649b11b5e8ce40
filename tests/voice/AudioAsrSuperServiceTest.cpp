/*
 * Tests AudioAsrSuperService through the ScriptedAsrService and AsrServiceWorld fakes. They cover
 * which PCM source a session opens (a link consumer, a queue capture or the permission page), and
 * how ending a session withdraws the consumer or stops the capture so that later buffers are
 * neither recorded nor received. They also check that destroying the service leaves no consumer or
 * capture behind, and that a result reporter keeps the session it was taken in while the delegate
 * changes. Each test builds its own world, calls begin and end, then runs the world's dispatch to
 * deliver queued buffers.
 */
#include <gtest/gtest.h>

#include <thread>

#include "core/HXMouseInfoItem.h"
#include "fakes/AsrServiceWorld.h"
#include "fakes/ScriptedAsrService.h"
#include "voice/AudioAsrSuperService.h"
#include "voice/HXAudioQueueCapture.h"

namespace mivora {
namespace {

using Bytes = std::vector<uint8_t>;

// Collects every result as "text/type@session", with "<absent>" for missing text, so that
// setDelagate(&first, 1) followed by say("hello", 1) yields "hello/1@1".
struct RecordingDelegate : AudioAsrSuperServiceDelegate {
    void backAudioIdentificationText(const std::optional<std::string>& text, int64_t type,
                                     uint64_t session) override {
        // Reports may arrive from another thread, as in the last test, so appends are serialised.
        std::lock_guard lock(mutex);
        got.push_back(text.value_or("<absent>") + "/" + std::to_string(type) + "@" +
                      std::to_string(session));
    }
    std::mutex mutex;
    std::vector<std::string> got;
};

using ServiceWorld = test::AsrServiceWorld;

TEST(AudioAsrSuperService, ThePcmSourceFollowsTheConnectionModeAndDeviceType) {
    struct Case {
        int64_t mode, type;
        bool microphone;
        const char* source;  // link, capture, permission page
    } cases[] = {
        {2, 0, true, "link"},        // Bluetooth LE
        {2, 6, true, "link"},        // Bluetooth LE wins over the raw-data type
        {1, 6, true, "link"},        // raw-data USB model
        {0, 6, true, "link"},        // the type alone decides
        {1, 1, true, "capture"},     // ordinary USB mouse: the computer's microphone
        {0, 0, true, "capture"},     // no device
        {1, 0, false, "auth page"},  // microphone not allowed
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + "/" + std::to_string(c.type));
        ServiceWorld world;
        world.item->deviceConnectionMode = c.mode;
        world.item->devieType = c.type;
        world.microphone = c.microphone;
        test::ScriptedAsrService service(world.collaborators());
        service.setStatus(1);
        service.beginAsrRecognition();
        // The source is judged in priority order: an installed link consumer, then a live capture,
        // then exactly one permission page.
        const std::string source = world.link                    ? "link"
                                   : service.audioQueueCapture() ? "capture"
                                   : world.authPages == 1        ? "auth page"
                                                                 : "nothing";
        EXPECT_EQ(source, c.source);
        EXPECT_EQ(world.captures, source == "capture" ? 1 : 0);
        // setStatus(1) survives only when the permission page was shown; every other row ends at
        // status 0.
        EXPECT_EQ(service.status(), source == "auth page" ? 1 : 0);
    }
}

TEST(AudioAsrSuperService, LinkPcmIsRecordedAndHandedOnUntilTheEndWithdrawsTheConsumer) {
    ServiceWorld world;
    world.item->deviceConnectionMode = 2;
    test::ScriptedAsrService service(world.collaborators());
    service.beginAsrRecognition();
    ASSERT_TRUE(world.link);
    auto consumer = world.link;
    consumer(Bytes(240, 1), false);
    consumer(Bytes(240, 2), true);  // the last-packet flag changes nothing
    EXPECT_EQ(service.received.size(), 2u);
    EXPECT_EQ(world.recorded, service.received);
    EXPECT_EQ(service.status(), 1);

    service.endAsrRecognition();
    EXPECT_FALSE(world.link) << "the consumer outlives the session";
    // A buffer that was already on its way through an old copy is late.
    consumer(Bytes(240, 3), false);
    EXPECT_EQ(service.received.size(), 2u);
    EXPECT_EQ(world.recorded.size(), 2u);

    // Ending again withdraws nothing more; a new session opens a new stream.
    const int changes = world.linkChanges;
    service.endAsrRecognition();
    EXPECT_EQ(world.linkChanges, changes);
    service.beginAsrRecognition();
    EXPECT_EQ(service.status(), 0);
    consumer(Bytes(240, 4), false);  // the old session's consumer stays shut
    world.link(Bytes(240, 5), false);
    // Three means the two first-session buffers plus buffer 5; buffer 4, sent through the
    // withdrawn consumer, was dropped.
    ASSERT_EQ(service.received.size(), 3u);
    EXPECT_EQ(service.received.back(), Bytes(240, 5));
}

TEST(AudioAsrSuperService, MicrophonePcmStopsAtTheEndIncludingBuffersStillQueued) {
    ServiceWorld world;
    world.item->deviceConnectionMode = 1;
    test::ScriptedAsrService service(world.collaborators());
    service.beginAsrRecognition();
    ASSERT_NE(service.audioQueueCapture(), nullptr);
    world.input.feed(1280, 1);
    // Running the dispatch delivers buffer 1 now; buffer 2 is still queued when the session ends.
    world.dispatch.runPending();
    world.input.feed(1280, 2);  // read before the end, on the main loop after it
    service.endAsrRecognition();
    EXPECT_EQ(service.audioQueueCapture(), nullptr);
    EXPECT_TRUE(world.input.last()->stopped);
    // The queued buffer 2 runs after the end and must be discarded, which keeps received and
    // recorded at one each.
    world.dispatch.runPending();
    ASSERT_EQ(service.received.size(), 1u);
    EXPECT_EQ(world.recorded.size(), 1u);

    // The next session gets a new capture.
    service.beginAsrRecognition();
    // A count of two shows that begin builds a fresh capture rather than reusing the stopped one.
    EXPECT_EQ(world.captures, 2);
    world.input.feed(1280, 3);
    world.dispatch.runPending();
    ASSERT_EQ(service.received.size(), 2u);
    EXPECT_EQ(service.received.back(), Bytes(1280, 3));
}

TEST(AudioAsrSuperService, ADestroyedServiceLeavesNoConsumerOrCaptureBehind) {
    ServiceWorld world;
    auto service = std::make_unique<test::ScriptedAsrService>(world.collaborators());
    service->beginAsrRecognition();
    world.input.feed(1280, 1);
    auto stream = world.input.last();
    service.reset();
    EXPECT_TRUE(stream->stopped);
    world.dispatch.runPending();  // the queued buffer finds nobody

    world.item->deviceConnectionMode = 2;
    service = std::make_unique<test::ScriptedAsrService>(world.collaborators());
    service->beginAsrRecognition();
    auto consumer = world.link;
    auto reporter = service->resultReporter();
    service.reset();
    EXPECT_FALSE(world.link);
    // The withdrawn consumer and the old reporter are called after the service is gone; the test
    // only requires these calls to be harmless.
    consumer(Bytes(2, 1), false);
    reporter("late", 3);
}

TEST(AudioAsrSuperService, AReporterKeepsTheSessionItWasTakenIn) {
    ServiceWorld world;
    RecordingDelegate first, second;
    test::ScriptedAsrService service(world.collaborators());
    // With no delegate set yet, the result is dropped, so neither recorder sees it.
    service.reportResult("nobody listens", 2);

    service.setDelagate(&first, 1);
    EXPECT_EQ(service.delagate(), &first);
    service.beginAsrRecognition();
    service.say("hello", 1);
    service.say(std::nullopt, 3);
    auto old = service.stream;

    service.setDelagate(&second, 2);
    service.beginAsrRecognition();
    // A reporter taken in session 1 still tags its result with session 1, but it reaches whichever
    // delegate is current, here second.
    old("late", 3);
    service.reportResult("now", 2);
    EXPECT_EQ(first.got, (std::vector<std::string>{"hello/1@1", "<absent>/3@1"}));
    EXPECT_EQ(second.got, (std::vector<std::string>{"late/3@1", "now/2@2"}));
}

TEST(AudioAsrSuperService, ResultsMayComeFromAnyThreadWhileTheDelegateChanges) {
    ServiceWorld world;
    RecordingDelegate a, b;
    test::ScriptedAsrService service(world.collaborators());
    service.setDelagate(&a, 1);
    auto reporter = service.resultReporter();
    std::thread speaker([&] {
        for (int i = 0; i < 2000; ++i) reporter("x", 2);
    });
    // Delegates alternate while the other thread reports; the total of 2000 shows that each report
    // reached exactly one delegate, none lost or doubled.
    for (int i = 0; i < 2000; ++i) service.setDelagate(i % 2 ? &a : &b, 1);
    speaker.join();
    EXPECT_EQ(a.got.size() + b.got.size(), 2000u);
}

}  // namespace
}  // namespace mivora

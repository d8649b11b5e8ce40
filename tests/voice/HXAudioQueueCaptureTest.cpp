/*
 * Tests the microphone capture against a fake audio input and a manually run dispatcher.
 * Constructing the capture opens one input stream, and startRecordWithBlock sets the consumer and
 * starts that stream. Each buffer the input fills is posted to the main loop, so nothing reaches
 * the consumer until the dispatcher runs its pending work. stopRecord and destruction stop the
 * stream and decide which posted buffers still arrive.
 */
#include <gtest/gtest.h>

#include "fakes/FakeAudioInput.h"
#include "fakes/ManualDispatch.h"
#include "voice/HXAudioQueueCapture.h"

namespace mivora {
namespace {

using Bytes = std::vector<uint8_t>;

struct CaptureFixture : ::testing::Test {
    test::ManualDispatch dispatch;
    test::FakeAudioInput input;
    std::vector<Bytes> got;
    // Made in the fixture, so every test sees the stream that construction opened before start.
    std::unique_ptr<HXAudioQueueCapture> capture =
        std::make_unique<HXAudioQueueCapture>(input, dispatch);

    void start() {
        // The consumer collects each delivered buffer in order.
        capture->startRecordWithBlock([this](const Bytes& b) { got.push_back(b); });
    }
};

TEST_F(CaptureFixture, OpensOneStreamOf1280BytesThatRunsOnlyFromStart) {
    ASSERT_EQ(input.opened, 1);
    EXPECT_EQ(input.last()->bufferBytes, 1280u);
    EXPECT_FALSE(input.last()->running);
    start();
    EXPECT_TRUE(capture->isRecording());
    EXPECT_TRUE(input.last()->running);
}

TEST_F(CaptureFixture, BuffersReachTheConsumerOnTheMainLoopPaddedToFullSize) {
    start();
    ASSERT_TRUE(input.feed(Bytes(1280, 7), 640));
    ASSERT_TRUE(input.feed(Bytes(100, 9), 50));
    // An empty read is not delivered; the stream keeps going.
    ASSERT_TRUE(input.feed(Bytes(1280, 5), 0));
    EXPECT_TRUE(got.empty()) << "delivered off the main loop";
    dispatch.runPending();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], Bytes(1280, 7));
    // The 100-byte read arrives zero-padded to the full 1280-byte buffer size, and the empty read
    // is skipped.
    Bytes padded(100, 9);
    padded.resize(1280, 0);
    EXPECT_EQ(got[1], padded);
}

TEST_F(CaptureFixture, AfterStopOnlyTheFirstBufferStillOnItsWayIsDelivered) {
    start();
    input.feed(1280, 1);
    dispatch.runPending();
    input.feed(1280, 2);
    input.feed(1280, 3);
    input.feed(1280, 4);
    // Buffers 2, 3 and 4 are still queued at the stop; only 2 is delivered, and three are counted
    // as dropped since start.
    capture->stopRecord();
    EXPECT_FALSE(input.feed(1280, 5)) << "the stream still runs after stopRecord";
    dispatch.runPending();
    EXPECT_FALSE(capture->isRecording());
    EXPECT_TRUE(input.last()->stopped);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1], Bytes(1280, 2));
    EXPECT_EQ(HXAudioQueueCapture::droppedSinceStart(), 3);

    // Stopping twice does nothing; a new capture counts afresh.
    capture->stopRecord();
    // droppedSinceStart is static across instances and starts again from zero when a new capture
    // starts.
    capture = std::make_unique<HXAudioQueueCapture>(input, dispatch);
    start();
    EXPECT_EQ(HXAudioQueueCapture::droppedSinceStart(), 0);
}

TEST_F(CaptureFixture, DestroyingARecordingCaptureStopsItsStreamAndDropsWhatIsQueued) {
    start();
    auto stream = input.last();
    input.feed(1280, 1);
    // Destroying the capture while it records stops the stream, so the buffer already posted finds
    // no consumer when the queue runs.
    capture.reset();
    EXPECT_TRUE(stream->stopped);
    dispatch.runPending();
    EXPECT_TRUE(got.empty());
}

TEST(HXAudioQueueCapture, LevelsGoToTheOverlayAndAnAbsentBufferToNobody) {
    test::ManualDispatch dispatch;
    test::FakeAudioInput input;
    std::vector<int> shown;
    HXAudioQueueCapture capture(input, dispatch, [&](int level) { shown.push_back(level); });
    Bytes square;
    for (int i = 0; i < 640; ++i) {
        const int16_t s = i % 2 ? 32767 : -32767;
        square.push_back(static_cast<uint8_t>(s));
        square.push_back(static_cast<uint8_t>(static_cast<uint16_t>(s) >> 8));
    }
    // A full-scale square wave gives 87 and silence 0, and both reach the overlay callback; an
    // absent buffer returns 0 without calling it.
    EXPECT_EQ(capture.isQuite(square), 87);
    EXPECT_EQ(capture.isQuite(Bytes(1280, 0)), 0);
    EXPECT_EQ(capture.isQuite(std::nullopt), 0);
    EXPECT_EQ(shown, (std::vector<int>{87, 0}));
}

TEST(HXAudioQueueCapture, AnInputThatCannotBeOpenedRecordsNothing) {
    test::ManualDispatch dispatch;
    test::FakeAudioInput input;
    // With the stream failing to open, start has nothing to run, the input takes no buffer and the
    // consumer is never called.
    input.failOpen = true;
    HXAudioQueueCapture capture(input, dispatch);
    int calls = 0;
    capture.startRecordWithBlock([&](const Bytes&) { ++calls; });
    EXPECT_FALSE(input.feed(1280));
    capture.stopRecord();
    dispatch.runPending();
    EXPECT_EQ(calls, 0);
}

}  // namespace
}  // namespace mivora

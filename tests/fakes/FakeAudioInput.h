/*
 * Stands in for the platform's default audio input and makes itself the shared instance for its
 * lifetime. Each opened stream gets a State record that is shared between the stream and this
 * object. The test can therefore see starts and stops even after the stream object is gone. The
 * test acts as the input thread: feed() calls the handler of the newest stream, but only while
 * that stream is running.
 */
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "platform/AudioInput.h"

namespace mivora::test {

// A scripted default input, installed as the shared one while it lives. The test plays the
// input's thread: feed() calls the handler of the newest stream that is running.
class FakeAudioInput : public AudioInput {
  public:
    // Kept through a shared pointer by both the stream and streams, so it outlives whichever is
    // destroyed first.
    struct State {
        size_t bufferBytes = 0;
        BufferHandler handler;
        bool running = false;
        bool stopped = false;
        int starts = 0;
    };

    FakeAudioInput() { AudioInput::setShared(this); }
    ~FakeAudioInput() override { AudioInput::setShared(nullptr); }

    std::unique_ptr<Stream> openDefaultInput(size_t bufferBytes, BufferHandler handler) override {
        std::lock_guard lock(mutex);
        ++opened;
        // The open attempt is counted even when it is made to fail.
        if (failOpen) return nullptr;
        auto state = std::make_shared<State>();
        state->bufferBytes = bufferBytes;
        state->handler = std::move(handler);
        streams.push_back(state);
        // failStart is copied at open time, so changing it later does not affect streams that are
        // already open.
        return std::make_unique<FakeStream>(state, failStart);
    }

    // Hands a buffer to the newest stream; false when none is running.
    bool feed(std::vector<uint8_t> bytes, uint32_t packets) {
        std::shared_ptr<State> state;
        {
            std::lock_guard lock(mutex);
            // Only the newest stream is considered; an older stream that is still running is never
            // fed.
            if (streams.empty() || !streams.back()->running) return false;
            state = streams.back();
        }
        // Called after the lock is released. A handler that opens a stream or calls last() would
        // otherwise block on the same non-recursive mutex.
        state->handler(std::move(bytes), packets);
        return true;
    }
    bool feed(size_t bytes, uint8_t fill = 1) {
        // Two bytes per packet, so feed(320) delivers 320 bytes as 160 packets.
        return feed(std::vector<uint8_t>(bytes, fill), static_cast<uint32_t>(bytes / 2));
    }

    std::shared_ptr<State> last() {
        std::lock_guard lock(mutex);
        return streams.empty() ? nullptr : streams.back();
    }

    std::mutex mutex;
    std::vector<std::shared_ptr<State>> streams;
    int opened = 0;
    bool failOpen = false;
    bool failStart = false;

  private:
    class FakeStream : public Stream {
      public:
        FakeStream(std::shared_ptr<State> state, bool failStart)
            : state_(std::move(state)), failStart_(failStart) {}
        // Destroying a stream stops it, so dropping a capture shows up as stopped in its State.
        ~FakeStream() override { stop(); }
        bool start() override {
            if (failStart_) return false;
            state_->running = true;
            ++state_->starts;
            return true;
        }
        void stop() override {
            // stopped becomes true only for a stream that actually ran; stopping one that never
            // started changes nothing.
            if (!state_->running) return;
            state_->running = false;
            state_->stopped = true;
        }

      private:
        std::shared_ptr<State> state_;
        bool failStart_;
    };
};

}  // namespace mivora::test

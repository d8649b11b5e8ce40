#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/AudioInput.h"
#include "platform/Dispatch.h"

namespace mivora {

// Records the default sound input and hands its consumer one 1280-byte buffer (40 ms of 16 kHz
// mono PCM) at a time. The input is read on a thread of its own; buffers reach the consumer on
// the main loop, in order. One instance per capture: a stopped capture is not started again.
class HXAudioQueueCapture {
  public:
    using Bytes = std::vector<uint8_t>;
    using Block = std::function<void(const Bytes& data)>;
    static constexpr size_t kBufferBytes = 1280;

    // Makes the input stream at once (cgreateConfig); it does not run yet. showLevel: the
    // overlay's level display.
    explicit HXAudioQueueCapture(AudioInput& input = AudioInput::shared(),
                                 Dispatch& dispatch = Dispatch::shared(),
                                 std::function<void(int)> showLevel = nullptr);
    // Stops a running capture first.
    ~HXAudioQueueCapture();
    HXAudioQueueCapture(const HXAudioQueueCapture&) = delete;
    HXAudioQueueCapture& operator=(const HXAudioQueueCapture&) = delete;

    void cgreateConfig();
    // Main thread.
    void startRecordWithBlock(Block block);
    // Main thread. Stops the input at once; only the first buffer already on its way still
    // reaches the consumer.
    void stopRecord();

    // The level of a buffer, logged and shown; 0 and nothing shown for an absent buffer.
    int isQuite(const std::optional<Bytes>& data);

    bool isRecording() const;
    // The input's side of one buffer (its own thread): empty reads go back unseen.
    void audioQueueInputCallback(Bytes bytes, uint32_t packets);
    // The main loop's side of one buffer: padding, then the recording and after-stop rules.
    void processAudioBuffer(Bytes data);

    // Buffers that arrived while no capture was recording since the last start, all instances.
    static int droppedSinceStart() { return stoppedBuffers_.load(); }

  private:
    struct State {
        bool isRecording = false;
        Block block;
    };
    static void post(std::weak_ptr<State> weak, Dispatch& dispatch, Bytes bytes, uint32_t packets);
    static void process(State& state, Bytes data);

    AudioInput& input_;
    Dispatch& dispatch_;
    std::function<void(int)> showLevel_;
    std::unique_ptr<AudioInput::Stream> audioQueue_;
    std::shared_ptr<State> state_;
    static std::atomic<int> stoppedBuffers_;
};

}  // namespace mivora

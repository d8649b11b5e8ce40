/*
 * Turns the default input's reads into fixed 1280-byte buffers for one consumer. The input thread
 * calls post, which drops empty reads and queues the rest on the dispatch. process then runs
 * there: it pads the buffer and hands it to the block while recording, or hands on only the first
 * buffer after a stop. Queued work reaches the per-capture State only through a weak pointer, so
 * work still queued after the capture is destroyed does nothing. The after-stop counter is static,
 * shared by all instances and reset by each start.
 */
#include "voice/HXAudioQueueCapture.h"

#include <cmath>

#include "core/Log.h"
#include "voice/HXAudioObjectManager.h"

namespace mivora {

std::atomic<int> HXAudioQueueCapture::stoppedBuffers_{0};

HXAudioQueueCapture::HXAudioQueueCapture(AudioInput& input, Dispatch& dispatch,
                                         std::function<void(int)> showLevel)
    : input_(input),
      dispatch_(dispatch),
      showLevel_(std::move(showLevel)),
      state_(std::make_shared<State>()) {
    cgreateConfig();
}

HXAudioQueueCapture::~HXAudioQueueCapture() {
    stopRecord();
    // The stream's thread must be gone before the capture is.
    audioQueue_.reset();
}

void HXAudioQueueCapture::cgreateConfig() {
    // The size is ceil(0.04 s × rate) frames times the bytes per frame; at 16 kHz with 2-byte
    // frames this is 640 × 2 = 1280, the size of kBufferBytes.
    const int size = static_cast<int>(std::ceil(0.04 * AudioInput::kSampleRate)) *
                     static_cast<int>(AudioInput::kBytesPerFrame);
    HXLog("缓存区大小{}", size);
    // The stream outlives neither the capture nor the state it posts to, which it holds weakly.
    std::weak_ptr<State> weak = state_;
    Dispatch* dispatch = &dispatch_;
    audioQueue_ = input_.openDefaultInput(static_cast<size_t>(size),
                                          [weak, dispatch](Bytes bytes, uint32_t packets) {
                                              post(weak, *dispatch, std::move(bytes), packets);
                                          });
    if (!audioQueue_) HXLog("default sound input could not be opened");
}

void HXAudioQueueCapture::audioQueueInputCallback(Bytes bytes, uint32_t packets) {
    post(state_, dispatch_, std::move(bytes), packets);
}

void HXAudioQueueCapture::post(std::weak_ptr<State> weak, Dispatch& dispatch, Bytes bytes,
                               uint32_t packets) {
    if (packets == 0) {
        HXLog("No packets received\n");
        return;
    }
    // The bytes move into the queued task; if the state is gone by the time it runs, the buffer is
    // dropped.
    dispatch.async([weak = std::move(weak), bytes = std::move(bytes)]() mutable {
        if (auto state = weak.lock()) process(*state, std::move(bytes));
    });
}

void HXAudioQueueCapture::startRecordWithBlock(Block block) {
    state_->block = std::move(block);
    if (audioQueue_ && !audioQueue_->start()) HXLog("default sound input could not be started");
    state_->isRecording = true;
    stoppedBuffers_ = 0;
}

void HXAudioQueueCapture::stopRecord() {
    if (!state_->isRecording) return;
    state_->isRecording = false;
    if (audioQueue_) audioQueue_->stop();
    // Releasing the stream means this capture cannot run again: a later startRecordWithBlock finds
    // no stream and only sets the flag.
    audioQueue_.reset();
}

int HXAudioQueueCapture::isQuite(const std::optional<Bytes>& data) {
    if (!data) return 0;
    const int level = HXAudioObjectManager::levelOfPcm(*data);
    HXLog("分贝 ： {}", level);
    if (showLevel_) showLevel_(level);
    return level;
}

bool HXAudioQueueCapture::isRecording() const {
    return state_->isRecording;
}

void HXAudioQueueCapture::processAudioBuffer(Bytes data) {
    process(*state_, std::move(data));
}

void HXAudioQueueCapture::process(State& state, Bytes data) {
    // Short reads are padded with silence up to 1280 bytes, e.g. 1000 bytes gain 280 zeros; longer
    // ones pass unchanged.
    if (data.size() < kBufferBytes) data.resize(kBufferBytes, 0);
    if (state.isRecording) {
        if (state.block) state.block(data);
        return;
    }
    // Only the first buffer after a stop still goes out.
    if (++stoppedBuffers_ == 1 && state.block) state.block(data);
}

}  // namespace mivora

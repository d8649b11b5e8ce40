#include "platform/linux/PulseAudioInput.h"

#include <pthread.h>
#include <pulse/error.h>
#include <pulse/simple.h>

#include <memory>
#include <mutex>
#include <thread>

#include "core/Log.h"
#include "core/crash/PZCrashSignalExceptionHandler.h"

namespace mivora {

namespace {

AudioInput* installed = nullptr;

// What the reading thread shares with its stream. The thread owns a reference, so a stream can
// be stopped and destroyed at once, without waiting for a read (or a slow connect) to return.
struct StreamShared {
    size_t bufferBytes = 0;
    AudioInput::BufferHandler handler;
    std::mutex mutex;  // held around every handler call and around stopping
    bool stopping = false;
};

void readLoop(std::shared_ptr<StreamShared> shared) {
    PZCrashSignalExceptionHandler::installAlternateStack();
    pthread_setname_np(pthread_self(), "HXAudioCapture");
    const pa_sample_spec spec{PA_SAMPLE_S16LE, AudioInput::kSampleRate,
                              static_cast<uint8_t>(AudioInput::kChannels)};
    pa_buffer_attr attr;
    attr.maxlength = static_cast<uint32_t>(-1);
    attr.tlength = static_cast<uint32_t>(-1);
    attr.prebuf = static_cast<uint32_t>(-1);
    attr.minreq = static_cast<uint32_t>(-1);
    // Buffers of the size we read, so each read waits for one buffer only.
    attr.fragsize = static_cast<uint32_t>(shared->bufferBytes);
    int error = 0;
    pa_simple* simple = pa_simple_new(nullptr, "mivora", PA_STREAM_RECORD, nullptr, "voice input",
                                      &spec, nullptr, &attr, &error);
    if (!simple) {
        HXLog("default sound input not available: {}", pa_strerror(error));
        return;
    }
    for (;;) {
        std::vector<uint8_t> buffer(shared->bufferBytes);
        if (pa_simple_read(simple, buffer.data(), buffer.size(), &error) < 0) {
            HXLog("reading the sound input failed: {}", pa_strerror(error));
            break;
        }
        const auto packets = static_cast<uint32_t>(buffer.size() / AudioInput::kBytesPerFrame);
        std::lock_guard lock(shared->mutex);
        if (shared->stopping) break;
        shared->handler(std::move(buffer), packets);
    }
    pa_simple_free(simple);
}

class PulseStream : public AudioInput::Stream {
  public:
    PulseStream(size_t bufferBytes, AudioInput::BufferHandler handler)
        : shared_(std::make_shared<StreamShared>()) {
        shared_->bufferBytes = bufferBytes;
        shared_->handler = std::move(handler);
    }
    ~PulseStream() override { stop(); }

    bool start() override {
        if (started_ || shared_->bufferBytes == 0) return false;
        started_ = true;
        std::thread(readLoop, shared_).detach();
        return true;
    }

    void stop() override {
        // Waits for a handler call in progress, never for the read itself.
        std::lock_guard lock(shared_->mutex);
        shared_->stopping = true;
    }

  private:
    std::shared_ptr<StreamShared> shared_;
    bool started_ = false;
};

}  // namespace

std::unique_ptr<AudioInput::Stream> PulseAudioInput::openDefaultInput(size_t bufferBytes,
                                                                      BufferHandler handler) {
    return std::make_unique<PulseStream>(bufferBytes, std::move(handler));
}

AudioInput& AudioInput::shared() {
    static PulseAudioInput pulse;
    return installed ? *installed : pulse;
}

void AudioInput::setShared(AudioInput* input) {
    installed = input;
}

}  // namespace mivora

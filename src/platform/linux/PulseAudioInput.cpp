#include "platform/linux/PulseAudioInput.h"

#include <pthread.h>
#include <pulse/error.h>
#include <pulse/simple.h>

#include <atomic>
#include <thread>

#include "core/Log.h"
#include "core/crash/PZCrashSignalExceptionHandler.h"

namespace mivora {

namespace {

AudioInput* installed = nullptr;

class PulseStream : public AudioInput::Stream {
  public:
    PulseStream(size_t bufferBytes, AudioInput::BufferHandler handler)
        : bufferBytes_(bufferBytes), handler_(std::move(handler)) {}
    ~PulseStream() override { stop(); }

    bool start() override {
        if (thread_.joinable() || bufferBytes_ == 0) return false;
        stopping_ = false;
        thread_ = std::thread([this] { run(); });
        return true;
    }

    void stop() override {
        stopping_ = true;
        // A read returns after one buffer (40 ms at most), so this wait is short.
        if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
    }

  private:
    void run() {
        PZCrashSignalExceptionHandler::installAlternateStack();
        pthread_setname_np(pthread_self(), "HXAudioCapture");
        const pa_sample_spec spec{PA_SAMPLE_S16LE, AudioInput::kSampleRate,
                                  static_cast<uint8_t>(AudioInput::kChannels)};
        pa_buffer_attr attr;
        attr.maxlength = static_cast<uint32_t>(-1);
        attr.tlength = static_cast<uint32_t>(-1);
        attr.prebuf = static_cast<uint32_t>(-1);
        attr.minreq = static_cast<uint32_t>(-1);
        // Ask for buffers of the size we read, so each read waits for one buffer only.
        attr.fragsize = static_cast<uint32_t>(bufferBytes_);
        int error = 0;
        pa_simple* simple = pa_simple_new(nullptr, "mivora", PA_STREAM_RECORD, nullptr,
                                          "voice input", &spec, nullptr, &attr, &error);
        if (!simple) {
            HXLog("default sound input not available: {}", pa_strerror(error));
            return;
        }
        while (!stopping_) {
            std::vector<uint8_t> buffer(bufferBytes_);
            if (pa_simple_read(simple, buffer.data(), buffer.size(), &error) < 0) {
                HXLog("reading the sound input failed: {}", pa_strerror(error));
                break;
            }
            if (stopping_) break;
            const auto packets = static_cast<uint32_t>(buffer.size() / AudioInput::kBytesPerFrame);
            handler_(std::move(buffer), packets);
        }
        pa_simple_free(simple);
    }

    size_t bufferBytes_;
    AudioInput::BufferHandler handler_;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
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

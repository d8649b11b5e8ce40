#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace mivora {

// The computer's default sound input, always as 16 kHz mono signed 16-bit little-endian PCM.
class AudioInput {
  public:
    static constexpr uint32_t kSampleRate = 16000;
    static constexpr uint32_t kChannels = 1;
    static constexpr uint32_t kBytesPerFrame = 2;

    // One buffer as it was read, with the number of frames (packets) it holds. Runs on the
    // stream's own thread.
    using BufferHandler = std::function<void(std::vector<uint8_t> bytes, uint32_t packets)>;

    class Stream {
      public:
        // Stops a running stream first.
        virtual ~Stream() = default;
        // Starts reading on the stream's own thread; false when it cannot.
        virtual bool start() = 0;
        // Stops at once: when it returns, the handler is not running and is not called again.
        virtual void stop() = 0;
    };

    virtual ~AudioInput() = default;
    // A stream of the default input that reads bufferBytes at a time; not started yet.
    virtual std::unique_ptr<Stream> openDefaultInput(size_t bufferBytes, BufferHandler handler) = 0;

    // The sound server's input unless a test installed its own.
    static AudioInput& shared();
    static void setShared(AudioInput* input);
};

}  // namespace mivora

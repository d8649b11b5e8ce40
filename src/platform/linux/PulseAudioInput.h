#pragma once

#include "platform/AudioInput.h"

namespace mivora {

// The default source of the PulseAudio server (or PipeWire's PulseAudio service), read by a
// blocking simple-API connection on a thread of its own per stream.
class PulseAudioInput : public AudioInput {
  public:
    std::unique_ptr<Stream> openDefaultInput(size_t bufferBytes, BufferHandler handler) override;
};

}  // namespace mivora

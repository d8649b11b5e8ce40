#pragma once

#include <mutex>

#include "platform/SpeechSynthesizer.h"

namespace mivora {

// speech-dispatcher, the service screen readers use. The connection is opened on the first
// read-aloud (the service may have to start first, so never on the main loop) and again after
// it broke.
class SpeechDispatcherSynthesizer : public SpeechSynthesizer {
  public:
    SpeechDispatcherSynthesizer() = default;
    ~SpeechDispatcherSynthesizer() override;
    SpeechDispatcherSynthesizer(const SpeechDispatcherSynthesizer&) = delete;
    SpeechDispatcherSynthesizer& operator=(const SpeechDispatcherSynthesizer&) = delete;

    void speak(const Utterance& utterance) override;

    // The service's scales (-100 to 100) for the utterance's.
    struct Settings {
        int rate = 0;
        int pitch = 0;
        int volume = 0;
        bool operator==(const Settings&) const = default;
    };
    static Settings settingsFor(const Utterance& utterance);

  private:
    void speakNow(const Utterance& utterance);

    std::mutex mutex_;
    void* connection_ = nullptr;  // the library's connection; its type is an unnamed struct
};

}  // namespace mivora

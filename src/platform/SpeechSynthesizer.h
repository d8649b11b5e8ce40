#pragma once

#include <string>

namespace mivora {

// Reads texts aloud through the desktop's speech service. speak() returns at once; the speech
// runs in the service. Callable from any thread.
class SpeechSynthesizer {
  public:
    struct Utterance {
        std::string text;
        std::string voiceLanguage = "en-US";  // a BCP 47 tag
        double rate = 0.5;                    // 0 slowest, 0.5 normal, 1 fastest
        double pitchMultiplier = 1.0;         // 0.5 to 2
        double volume = 1.0;                  // 0 silent to 1 full
        bool operator==(const Utterance&) const = default;
    };

    virtual ~SpeechSynthesizer() = default;
    virtual void speak(const Utterance& utterance) = 0;

    // The desktop's speech service unless a test installed its own.
    static SpeechSynthesizer& shared();
    static void setShared(SpeechSynthesizer* synthesizer);
};

}  // namespace mivora

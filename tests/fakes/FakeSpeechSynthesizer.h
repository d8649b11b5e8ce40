#pragma once

#include <mutex>
#include <vector>

#include "platform/SpeechSynthesizer.h"

namespace mivora::test {

// Records what would have been read aloud.
class FakeSpeechSynthesizer : public SpeechSynthesizer {
  public:
    void speak(const Utterance& utterance) override {
        std::lock_guard lock(mutex);
        spoken.push_back(utterance);
    }
    std::mutex mutex;
    std::vector<Utterance> spoken;
};

}  // namespace mivora::test

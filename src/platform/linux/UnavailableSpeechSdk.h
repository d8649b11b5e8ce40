#pragma once

#include "platform/SpeechSdk.h"

namespace mivora {

// The cloud speech SDK is a closed library with no Linux build: nothing can be made here.
class UnavailableSpeechSdk : public SpeechSdk {
  public:
    bool available() const override { return false; }
    std::shared_ptr<Configuration> speechConfiguration(const std::string&,
                                                       const std::string&) override {
        return nullptr;
    }
    std::shared_ptr<PushStream> pushAudioInputStream() override { return nullptr; }
    std::shared_ptr<Recognizer> speechRecognizer(const std::shared_ptr<Configuration>&,
                                                 const std::shared_ptr<PushStream>&) override {
        return nullptr;
    }
};

}  // namespace mivora

#pragma once

#include "platform/SpeechSdk.h"

namespace mivora {

// The cloud speech SDK is a closed library. It has Linux builds, but it is not in Debian's
// archive and the build downloads nothing, so this stand-in reports it unavailable: the service
// then logs a configuration failure and reports no text. Nothing in the application chooses that
// service anyway.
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

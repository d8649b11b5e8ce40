#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/SpeechSdk.h"
#include "voice/AudioAsrSuperService.h"

namespace mivora {

// The cloud speech SDK's continuous recognition as a speech service: the session's PCM is
// recorded, metered and pushed into the SDK's stream, and its events become results. Nothing
// chooses it unless the platform has the SDK (isAvailable()).
class MicrosoftAsrServices : public AudioAsrSuperService {
  public:
    // Service settings holding the SDK's subscription key and region; never logged.
    static constexpr const char* kSubscriptionKeySetting = "speechSdkSubscriptionKey";
    static constexpr const char* kRegionSetting = "speechSdkRegion";

    struct Collaborators : AudioAsrSuperService::Collaborators {
        SpeechSdk* sdk = nullptr;
        // Setting name -> value, empty when not configured.
        std::function<std::string(const std::string& setting)> setting;
        std::function<bool()> enablePtt;

        static Collaborators system();
    };

    explicit MicrosoftAsrServices(Collaborators collaborators);
    ~MicrosoftAsrServices() override;
    static MicrosoftAsrServices& sharedMicrosoftAsrServices();
    // Whether this platform has the SDK, so the service can be chosen at all.
    static bool isAvailable();

    // The subscription key and the region are both set.
    bool isConfigured() const override;
    void beginAsrRecognition() override;
    void readPcmDataFromBLE() override;
    void readPcmDataFromRawdata() override;
    void readPcmDataFromUSB() override;
    void pcmDataWorkWithPcm(const Bytes& pcm) override;
    void endAsrRecognition() override;

    // Sets up the SDK for a session; false (logged) when a step fails.
    bool initConfig();
    void pushAudioData(const Bytes& pcm);
    void closeStream();
    // The text without the characters of Unicode's punctuation categories; absent for an empty
    // or absent text.
    static std::optional<std::string> deleteCharacters(const std::optional<std::string>& text);

    bool hasPushStream() const;
    bool hasRecognizer() const;

  private:
    std::optional<std::string> withoutPunctuationUnlessAsked(const std::string& text) const;

    Collaborators own_;
    mutable std::mutex mutex_;
    std::shared_ptr<SpeechSdk::PushStream> pushStream_;
    std::shared_ptr<SpeechSdk::Recognizer> recognizer_;
    std::shared_ptr<MicrosoftAsrServices*> alive_;
};

}  // namespace mivora

#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace mivora {

// A cloud speech SDK as the cloud speech service uses it: a configuration, a push stream of PCM
// and a continuous recogniser with its events. Only some platforms have a backend; elsewhere
// nothing is made and the service cannot be chosen.
class SpeechSdk {
  public:
    // The result's reason for recognised speech; other reasons carry no text worth reporting.
    static constexpr int64_t kRecognizedSpeech = 3;

    class Configuration {
      public:
        virtual ~Configuration() = default;
        virtual void setSpeechRecognitionLanguage(const std::string& language) = 0;
    };

    class PushStream {
      public:
        virtual ~PushStream() = default;
        // 16 kHz mono signed 16-bit little-endian PCM.
        virtual void write(const std::vector<uint8_t>& pcm) = 0;
        virtual void close() = 0;
    };

    struct Result {
        std::string text;
        int64_t reason = 0;
    };

    // Events come on the SDK's own threads.
    class Recognizer {
      public:
        virtual ~Recognizer() = default;
        virtual void addRecognizingEventHandler(std::function<void(const Result&)> handler) = 0;
        virtual void addRecognizedEventHandler(std::function<void(const Result&)> handler) = 0;
        virtual void addCanceledEventHandler(
            std::function<void(const std::string& errorDetails)> handler) = 0;
        virtual void addSessionStoppedEventHandler(std::function<void()> handler) = 0;
        virtual void startContinuousRecognition() = 0;
        virtual void stopContinuousRecognition() = 0;
    };

    virtual ~SpeechSdk() = default;
    // Whether a backend exists on this platform.
    virtual bool available() const = 0;
    // Each answers null when the SDK refuses to make one.
    virtual std::shared_ptr<Configuration> speechConfiguration(const std::string& subscriptionKey,
                                                               const std::string& region) = 0;
    virtual std::shared_ptr<PushStream> pushAudioInputStream() = 0;
    virtual std::shared_ptr<Recognizer> speechRecognizer(
        const std::shared_ptr<Configuration>& configuration,
        const std::shared_ptr<PushStream>& stream) = 0;

    // The platform's SDK unless a test installed its own.
    static SpeechSdk& shared();
    static void setShared(SpeechSdk* sdk);
};

}  // namespace mivora

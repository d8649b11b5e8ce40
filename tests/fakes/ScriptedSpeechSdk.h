/*
 * Fake cloud speech SDK: constructing it installs it as the shared SpeechSdk, and destroying it
 * clears that. Each factory call records what it made: configurations with their key and region,
 * push streams, and recognisers bound to a configuration and a stream. If the matching refuse flag
 * is set, the call returns null and records nothing. Recognisers only store the handlers
 * registered on them and count start and stop calls. The test then fires events synchronously,
 * calling every handler of that kind in the order it was added.
 */
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "platform/SpeechSdk.h"

namespace mivora::test {

// A cloud speech SDK that records what it is given and fires the events the test scripts.
// Installed as the shared SDK while it lives.
class ScriptedSpeechSdk : public SpeechSdk {
  public:
    struct Configuration : SpeechSdk::Configuration {
        // Only the language is set through the interface. Key and region are filled in by
        // speechConfiguration.
        void setSpeechRecognitionLanguage(const std::string& l) override { language = l; }
        std::string key, region, language;
    };

    struct PushStream : SpeechSdk::PushStream {
        void write(const std::vector<uint8_t>& pcm) override {
            std::lock_guard lock(mutex);
            // Writes after close are not refused. They are appended like any other write and
            // counted, so a test can assert that the count stays zero.
            if (closed) ++writesAfterClose;
            written.insert(written.end(), pcm.begin(), pcm.end());
        }
        void close() override {
            std::lock_guard lock(mutex);
            closed = true;
        }
        std::mutex mutex;
        std::vector<uint8_t> written;
        bool closed = false;
        int writesAfterClose = 0;
    };

    struct Recognizer : SpeechSdk::Recognizer {
        void addRecognizingEventHandler(std::function<void(const Result&)> h) override {
            recognizing.push_back(std::move(h));
        }
        void addRecognizedEventHandler(std::function<void(const Result&)> h) override {
            recognized.push_back(std::move(h));
        }
        void addCanceledEventHandler(std::function<void(const std::string&)> h) override {
            canceled.push_back(std::move(h));
        }
        void addSessionStoppedEventHandler(std::function<void()> h) override {
            sessionStopped.push_back(std::move(h));
        }
        // These only count calls. No event fires on its own; the test must call the fire methods.
        void startContinuousRecognition() override { ++starts; }
        void stopContinuousRecognition() override { ++stops; }

        // The SDK's events, on the caller's thread (the test plays the SDK's thread).
        void fireRecognizing(const std::string& text) {
            // Interim results always carry reason 2. Final results default to kRecognizedSpeech,
            // and a test can pass another reason.
            for (auto& h : recognizing) h(Result{text, 2});
        }
        void fireRecognized(const std::string& text, int64_t reason = kRecognizedSpeech) {
            for (auto& h : recognized) h(Result{text, reason});
        }
        void fireCanceled(const std::string& details) {
            for (auto& h : canceled) h(details);
        }
        void fireSessionStopped() {
            for (auto& h : sessionStopped) h();
        }

        std::shared_ptr<SpeechSdk::Configuration> configuration;
        std::shared_ptr<SpeechSdk::PushStream> stream;
        std::vector<std::function<void(const Result&)>> recognizing, recognized;
        std::vector<std::function<void(const std::string&)>> canceled;
        std::vector<std::function<void()>> sessionStopped;
        int starts = 0, stops = 0;
    };

    ScriptedSpeechSdk() { SpeechSdk::setShared(this); }
    ~ScriptedSpeechSdk() override { SpeechSdk::setShared(nullptr); }

    // Reports the SDK as always available, so callers that check for it go on to build a
    // configuration.
    bool available() const override { return true; }
    std::shared_ptr<SpeechSdk::Configuration> speechConfiguration(
        const std::string& key, const std::string& region) override {
        // When refused, the call returns null before anything is made, so configurations stays
        // unchanged.
        if (refuseConfiguration) return nullptr;
        auto c = std::make_shared<Configuration>();
        c->key = key;
        c->region = region;
        configurations.push_back(c);
        return c;
    }
    std::shared_ptr<SpeechSdk::PushStream> pushAudioInputStream() override {
        // The same refuse-and-skip rule applies to streams; otherwise the returned stream is the
        // one kept in streams.
        if (refuseStream) return nullptr;
        streams.push_back(std::make_shared<PushStream>());
        return streams.back();
    }
    std::shared_ptr<SpeechSdk::Recognizer> speechRecognizer(
        const std::shared_ptr<SpeechSdk::Configuration>& configuration,
        const std::shared_ptr<SpeechSdk::PushStream>& stream) override {
        if (refuseRecognizer) return nullptr;
        auto r = std::make_shared<Recognizer>();
        // Keeps the exact configuration and stream objects it was built from, so a test can check
        // which ones the code under test passed in.
        r->configuration = configuration;
        r->stream = stream;
        recognizers.push_back(r);
        return r;
    }

    bool refuseConfiguration = false, refuseStream = false, refuseRecognizer = false;
    std::vector<std::shared_ptr<Configuration>> configurations;
    std::vector<std::shared_ptr<PushStream>> streams;
    std::vector<std::shared_ptr<Recognizer>> recognizers;
};

}  // namespace mivora::test

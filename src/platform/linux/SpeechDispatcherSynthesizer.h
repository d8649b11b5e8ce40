#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

#include "platform/SpeechSynthesizer.h"

namespace mivora {

// speech-dispatcher, the service screen readers use. Texts go to the service from one worker
// thread of its own, so a service that is slow to start or stalls holds up neither the main
// loop nor the shared background queue; while it stalls, at most kMaxPending texts wait and the
// oldest are dropped. The connection is opened on the first read-aloud and again after it broke.
class SpeechDispatcherSynthesizer : public SpeechSynthesizer {
  public:
    static constexpr size_t kMaxPending = 8;
    // Hands one utterance to the service; tests put their own in place.
    using Speaker = std::function<void(const Utterance& utterance)>;

    SpeechDispatcherSynthesizer();
    explicit SpeechDispatcherSynthesizer(Speaker speaker);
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
    struct Queue {
        std::mutex mutex;
        std::condition_variable ready;
        std::deque<Utterance> pending;
        bool stopping = false;
        bool running = false;
    };
    static void work(std::shared_ptr<Queue> queue, Speaker speaker);
    void speakNow(const Utterance& utterance);

    Speaker speaker_;
    std::shared_ptr<Queue> queue_ = std::make_shared<Queue>();
    void* connection_ = nullptr;  // the library's connection; its type is an unnamed struct
};

}  // namespace mivora

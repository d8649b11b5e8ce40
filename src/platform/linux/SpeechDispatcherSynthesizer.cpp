/*
 * speak queues texts under a mutex and, on first use, starts one detached worker with its own
 * copies of the queue pointer and the speaker. The worker takes texts one at a time and calls the
 * speaker; by default that is speakNow, which sends to the service. Destruction marks the queue
 * stopping and empties it, so the worker exits once its current text is done.
 */
#include "platform/linux/SpeechDispatcherSynthesizer.h"

#include <libspeechd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <thread>

#include "core/Log.h"
#include "core/crash/PZCrashSignalExceptionHandler.h"

namespace mivora {

namespace {
// Clamps, then rounds, e.g. 150 gives 100 and -0.4 gives 0.
int scale(double value) {
    return static_cast<int>(std::lround(std::clamp(value, -100.0, 100.0)));
}
}  // namespace

SpeechDispatcherSynthesizer::SpeechDispatcherSynthesizer()
    : speaker_([this](const Utterance& u) { speakNow(u); }) {}

SpeechDispatcherSynthesizer::SpeechDispatcherSynthesizer(Speaker speaker)
    : speaker_(std::move(speaker)) {}

SpeechDispatcherSynthesizer::~SpeechDispatcherSynthesizer() {
    {
        std::lock_guard lock(queue_->mutex);
        queue_->stopping = true;
        queue_->pending.clear();
    }
    queue_->ready.notify_all();
    // The connection is left to the process's end: the worker may still be inside a call. The
    // application's instance is never destroyed.
}

// Rate 0.5 gives 0 and 1.0 gives 100. A pitch multiplier of 2 gives 100, 0.5 gives -100, and any
// value of 0 or less gives -100. Volume 1 gives 100 and 0.5 gives 0.
SpeechDispatcherSynthesizer::Settings SpeechDispatcherSynthesizer::settingsFor(const Utterance& u) {
    Settings s;
    s.rate = scale((u.rate - 0.5) * 200);
    s.pitch = u.pitchMultiplier > 0 ? scale(std::log2(u.pitchMultiplier) * 100) : -100;
    s.volume = scale(u.volume * 200 - 100);
    return s;
}

void SpeechDispatcherSynthesizer::speak(const Utterance& utterance) {
    if (utterance.text.empty()) return;
    std::lock_guard lock(queue_->mutex);
    if (queue_->stopping) return;
    // Room is made by dropping the oldest waiting text, not the new one.
    if (queue_->pending.size() >= kMaxPending) {
        HXLog("read-aloud: the speech service is behind, an older text is dropped");
        queue_->pending.pop_front();
    }
    queue_->pending.push_back(utterance);
    // running is never cleared, so one worker serves the instance for its whole life.
    if (!queue_->running) {
        queue_->running = true;
        std::thread(work, queue_, speaker_).detach();
    }
    queue_->ready.notify_one();
}

void SpeechDispatcherSynthesizer::work(std::shared_ptr<Queue> queue, Speaker speaker) {
    PZCrashSignalExceptionHandler::installAlternateStack();
    for (;;) {
        Utterance next;
        {
            std::unique_lock lock(queue->mutex);
            // stopping wins over waiting texts, so texts still queued at destruction are not
            // spoken.
            queue->ready.wait(lock, [&] { return queue->stopping || !queue->pending.empty(); });
            if (queue->stopping) return;
            next = std::move(queue->pending.front());
            queue->pending.pop_front();
        }
        speaker(next);
    }
}

void SpeechDispatcherSynthesizer::speakNow(const Utterance& utterance) {
    // A broken connection fails the first attempt. The second attempt opens a fresh connection and
    // tries once more.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!connection_) {
            char* error = nullptr;
            connection_ =
                spd_open2("mivora", "read-aloud", nullptr, SPD_MODE_THREADED, nullptr, 1, &error);
            if (!connection_) {
                HXLog("speech-dispatcher unavailable: {}", error ? error : "no connection");
                std::free(error);
                return;
            }
        }
        auto* c = static_cast<SPDConnection*>(connection_);
        const Settings s = settingsFor(utterance);
        spd_set_language(c, utterance.voiceLanguage.c_str());
        spd_set_voice_rate(c, s.rate);
        spd_set_voice_pitch(c, s.pitch);
        spd_set_volume(c, s.volume);
        if (spd_say(c, SPD_TEXT, utterance.text.c_str()) >= 0) return;
        // The service went away since the last call: reconnect once.
        spd_close(c);
        connection_ = nullptr;
    }
    HXLog("speech-dispatcher refused the text");
}

}  // namespace mivora

#include "platform/linux/SpeechDispatcherSynthesizer.h"

#include <libspeechd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/Log.h"
#include "platform/Dispatch.h"

namespace mivora {

namespace {
int scale(double value) {
    return static_cast<int>(std::lround(std::clamp(value, -100.0, 100.0)));
}
}  // namespace

SpeechDispatcherSynthesizer::~SpeechDispatcherSynthesizer() {
    std::lock_guard lock(mutex_);
    if (connection_) spd_close(static_cast<SPDConnection*>(connection_));
}

SpeechDispatcherSynthesizer::Settings SpeechDispatcherSynthesizer::settingsFor(const Utterance& u) {
    Settings s;
    s.rate = scale((u.rate - 0.5) * 200);
    s.pitch = u.pitchMultiplier > 0 ? scale(std::log2(u.pitchMultiplier) * 100) : -100;
    s.volume = scale(u.volume * 200 - 100);
    return s;
}

void SpeechDispatcherSynthesizer::speak(const Utterance& utterance) {
    if (utterance.text.empty()) return;
    Dispatch::shared().background([this, utterance] { speakNow(utterance); });
}

void SpeechDispatcherSynthesizer::speakNow(const Utterance& utterance) {
    std::lock_guard lock(mutex_);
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

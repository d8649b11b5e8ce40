#include "voice/AudioMonitorServiceManger.h"

#include "core/Log.h"

namespace mivora {

AudioMonitorServiceManger& AudioMonitorServiceManger::sharedAudioMonitorServiceManger() {
    static AudioMonitorServiceManger shared;
    return shared;
}

void AudioMonitorServiceManger::startSpeechRecognition(int32_t function, int32_t event) {
    functionCode_ = function;
    eventCode_ = event;
    running_ = true;
    calls_.push_back("start:" + std::to_string(function) + "/" + std::to_string(event));
    HXLog("voice session {} for key event {}: no speech service yet", function, event);
}

void AudioMonitorServiceManger::endSpeechRecognition(int32_t event) {
    eventCode_ = event;
    running_ = false;
    calls_.push_back("end:" + std::to_string(event));
    HXLog("voice session ended by key event {}", event);
}

}  // namespace mivora

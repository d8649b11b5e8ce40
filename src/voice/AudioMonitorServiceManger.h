#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mivora {

// The voice-session manager as the key dispatcher sees it. Until the voice input exists it
// records the calls and logs them; no speech service runs.
class AudioMonitorServiceManger {
  public:
    static AudioMonitorServiceManger& sharedAudioMonitorServiceManger();

    void startSpeechRecognition(int32_t function, int32_t event);
    // Harmless when no session was started.
    void endSpeechRecognition(int32_t event);

    int32_t functionCode() const { return functionCode_; }
    int32_t eventCode() const { return eventCode_; }
    bool running() const { return running_; }
    // "start:<function>/<event>" and "end:<event>", oldest first.
    const std::vector<std::string>& calls() const { return calls_; }
    void clearCalls() { calls_.clear(); }

  private:
    int32_t functionCode_ = 0;
    int32_t eventCode_ = 0;
    bool running_ = false;
    std::vector<std::string> calls_;
};

}  // namespace mivora

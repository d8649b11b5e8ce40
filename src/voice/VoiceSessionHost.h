#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace mivora {

class AudioAsrSuperService;

// Everything the voice-session dispatcher reads from and does to the rest of the program: the
// settings, the current device and profile, the speech services, the result panel, the session
// recording and the outputs. The application's host wires it to the real ones; tests record it.
class VoiceSessionHost {
  public:
    virtual ~VoiceSessionHost() = default;

    // What is read.
    virtual int64_t asrLanguageType() = 0;
    // The service for an ASR language type; null when there is none for it.
    virtual AudioAsrSuperService* serviceForType(int64_t type) = 0;
    virtual bool dialogMode() = 0;
    virtual bool typingeEnter() = 0;
    virtual int64_t deviceNum() = 0;
    // A cloud device configuration is held.
    virtual bool hasCloudConfig() = 0;
    // The current tab row's marks hold "TypingEnter" and this application is in front.
    virtual bool tabTypingEnterInFront() = 0;
    // The built-in profile's first key action asks for Return.
    virtual bool builtInTypingEnter() = 0;

    // The result panel.
    virtual void showPanel(int64_t mode) = 0;
    virtual void setRplText(const std::string& text) = 0;
    virtual void setRpdText(const std::string& text) = 0;
    virtual void beginTranslators() = 0;
    virtual std::string getOrResultStr() = 0;
    virtual void hidePanel() = 0;
    // What the panel does with a translation it is to output.
    virtual void setPanelOutput(std::function<void(const std::string& text)> output) = 0;

    // The voice overlay the key dispatcher showed at the press.
    virtual void dismissOverlay() = 0;

    // The session recording.
    virtual void beginRecord() = 0;
    virtual void endRecord() = 0;

    // The outputs. sendMessageBots answers, on the main loop, whether the service took the text.
    virtual void copyAndPasteResult(const std::string& text, bool isEnter) = 0;
    virtual void requestMatchingCmd(const std::string& text) = 0;
    virtual void sendMessageBots(const std::string& text, std::function<void(bool)> done) = 0;
    // key: the interface-text key; the host localises it.
    virtual void showToast(const std::string& key, int64_t seconds) = 0;
};

}  // namespace mivora

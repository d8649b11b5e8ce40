#pragma once

#include <string>

#include "voice/VoiceSessionHost.h"

namespace mivora {

// The voice-session dispatcher wired to the application: the settings store, the session
// record, the profile store, the speech services, the result panel, the recorder, the action
// layer, the local chat request and the toast.
class AppVoiceSessionHost : public VoiceSessionHost {
  public:
    static AppVoiceSessionHost& shared();

    int64_t asrLanguageType() override;
    AudioAsrSuperService* serviceForType(int64_t type) override;
    bool dialogMode() override;
    bool typingeEnter() override;
    int64_t deviceNum() override;
    bool hasCloudConfig() override;
    bool tabTypingEnterInFront() override;
    bool builtInTypingEnter() override;

    void showPanel(int64_t mode) override;
    void setRplText(const std::string& text) override;
    void setRpdText(const std::string& text) override;
    void beginTranslators() override;
    std::string getOrResultStr() override;
    void hidePanel() override;
    void setPanelOutput(std::function<void(const std::string& text)> output) override;

    void dismissOverlay() override;

    void beginRecord() override;
    void endRecord() override;

    void copyAndPasteResult(const std::string& text, bool isEnter) override;
    void requestMatchingCmd(const std::string& text) override;
    void sendMessageBots(const std::string& text, std::function<void(bool)> done) override;
    void showToast(const std::string& key, int64_t seconds) override;
};

}  // namespace mivora

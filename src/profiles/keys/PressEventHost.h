#pragma once

#include <chrono>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

namespace mivora {

// Everything the key-event dispatcher reads from and does to the rest of the program. The
// application's host wires it to the settings, the voice input, the action layer and the
// windows; tests record it.
class PressEventHost {
  public:
    enum class KeySetting {
        voiceKeyShort,
        voiceKeyLong,
        aiKeyShort,
        aiKeyLong,
        trKeyShort,
        trKeyLong,
        mKeyShort,
        mKeyLong
    };
    enum class Shortcut { enter, back, showDesktop, windowSwitcher, lockScreen, shiftOptionZX };
    enum class Application { calculator, terminal, companion };

    virtual ~PressEventHost() = default;

    // What is read.
    virtual std::chrono::system_clock::time_point now() = 0;
    virtual int64_t deviceNum() = 0;
    virtual bool networkReachable() = 0;
    virtual int32_t keyFunction(KeySetting setting) = 0;
    virtual std::string openUrl() = 0;
    virtual std::string mKeySearchEngine() = 0;
    virtual bool isKeyShortClick() = 0;
    virtual bool mKeyGoogleEngine() = 0;
    virtual bool hasButtonsConfigs() = 0;
    virtual bool screenRecordingAllowed() = 0;

    // What is done. Texts are the interface-text keys; the host localises them.
    virtual void showToast(const std::string& key, int64_t seconds) = 0;
    virtual void showSpeechView(uint32_t type) = 0;
    virtual void setSpeechTip(const std::string& languageText) = 0;
    virtual void dismissWithFinishString(const std::string& key) = 0;
    virtual void dismissSpeechView() = 0;
    virtual void startSpeechRecognition(int32_t function, int32_t event) = 0;
    virtual void endSpeechRecognition(int32_t event) = 0;
    virtual void openAuthWebView() = 0;
    virtual void showRegionSelector() = 0;
    virtual void post(Shortcut shortcut) = 0;
    virtual void openURL(const std::string& address) = 0;
    virtual void openSearchHome(bool google) = 0;
    virtual void openMKeyFile() = 0;
    virtual void openApplication(Application application) = 0;
    virtual void postOpenApp() = 0;
    virtual void closeHomeWindow() = 0;
    virtual void recordFunctionUse(const nlohmann::json& datas) = 0;
};

}  // namespace mivora

#pragma once

#include "profiles/keys/PressEventHost.h"

namespace mivora {

class DeviceConfigManger;
class HXUserInfoData;
class MKeyManager;

// The dispatcher wired to the application: key settings, the profile store, the session record,
// the voice input, the action layer, the windows and the statistics.
class AppPressEventHost : public PressEventHost {
  public:
    // Service settings naming what the one-press operations open.
    static constexpr const char* kEngineHomeKey = "searchEngineHomePage";
    static constexpr const char* kGoogleHomeKey = "googleEngineHomePage";
    static constexpr const char* kCompanionKey = "companionApplication";

    AppPressEventHost(HXUserInfoData& session, MKeyManager& keys, DeviceConfigManger& profile);
    AppPressEventHost(const AppPressEventHost&) = delete;
    AppPressEventHost& operator=(const AppPressEventHost&) = delete;

    // Over the shared session record, key settings and profile store.
    static AppPressEventHost& shared();

    std::chrono::system_clock::time_point now() override;
    int64_t deviceNum() override;
    bool networkReachable() override;
    int32_t keyFunction(KeySetting setting) override;
    std::string openUrl() override;
    std::string mKeySearchEngine() override;
    bool isKeyShortClick() override;
    bool mKeyGoogleEngine() override;
    bool hasButtonsConfigs() override;
    bool screenRecordingAllowed() override;

    void showToast(const std::string& key, int64_t seconds) override;
    void showSpeechView(uint32_t type) override;
    void setSpeechTip(const std::string& languageText) override;
    void dismissWithFinishString(const std::string& key) override;
    void dismissSpeechView() override;
    void startSpeechRecognition(int32_t function, int32_t event) override;
    void endSpeechRecognition(int32_t event) override;
    void openAuthWebView() override;
    void showRegionSelector() override;
    void post(Shortcut shortcut) override;
    void openURL(const std::string& address) override;
    void openSearchHome(bool google) override;
    void openMKeyFile() override;
    void openApplication(Application application) override;
    void postOpenApp() override;
    void closeHomeWindow() override;
    void recordFunctionUse(const nlohmann::json& datas) override;

  private:
    HXUserInfoData& session_;
    MKeyManager& keys_;
    DeviceConfigManger& profile_;
};

}  // namespace mivora

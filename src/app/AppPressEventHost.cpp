/*
 * Serves the press-event manager's host requests by handing each one to a shared application
 * service. Key assignments come from the key manager, and profile checks from the device config
 * manager. Toasts, the speech view, speech recognition, keyboard shortcuts, workspace launches and
 * statistics each go to their own singleton. The file also builds PressEventManager's shared
 * instance from this host and the shared dispatch, notification center, session and settings. On
 * the first request for that instance, it registers the manager as the connection parser's
 * key-event sink. Addresses for the search home pages and the companion application come from
 * ServiceSettings, and a lookup that is not configured is logged and skipped.
 */
#include "app/AppPressEventHost.h"

#include "app/AppDelegate.h"
#include "core/HXUserInfoData.h"
#include "core/Log.h"
#include "core/NotificationCenter.h"
#include "core/language/LanguageManger.h"
#include "core/language/PWLLocalizedString.h"
#include "core/services/HXAuthorizeManager.h"
#include "core/storage/ServiceSettings.h"
#include "core/storage/UserDefaults.h"
#include "core/ui/HXToastManager.h"
#include "device/ConnectionDataManager.h"
#include "home/StatisticManager.h"
#include "platform/Workspace.h"
#include "profiles/DeviceConfigManger.h"
#include "profiles/MKeyManager.h"
#include "profiles/keys/HXActionManager.h"
#include "profiles/keys/HXKeyboardEventManager.h"
#include "profiles/keys/PressEventManager.h"
#include "profiles/keys/SearchCmdManager.h"
#include "translate/region/ScreenRegionSelector.h"
#include "voice/AudioMonitorServiceManger.h"
#include "voice/HXSpeechViewShow.h"

namespace mivora {

namespace {

// The permission code that screenRecordingAllowed passes to
// HXAuthorizeManager::checkSystemPermission.
constexpr uint64_t kScreenRecording = 4;

// Looks up key in ServiceSettings. An unconfigured key only writes a log line. A configured value
// is launched as an application or opened as an address; only a failed application launch is
// logged, and a failed open is silent.
void openConfigured(const char* key, bool application) {
    const auto lookup = ServiceSettings::shared().lookup(key);
    if (!lookup.configured()) {
        HXLog("{}: {}", key, ServiceSettings::kNotConfigured);
        return;
    }
    const bool ok = application ? Workspace::shared().launchApplication(*lookup.value)
                                : Workspace::shared().openURL(*lookup.value);
    if (!ok && application) HXLog("Failed to launch application: {}", *lookup.value);
}

}  // namespace

PressEventManager& PressEventManager::sharedPressEventManager() {
    // A function-local static initializer runs once, so the sink is registered once. The manager
    // is never deleted, so the parser's pointer to it stays usable for the process.
    static PressEventManager* shared = [] {
        auto* m = new PressEventManager(
            AppPressEventHost::shared(), Dispatch::shared(), NotificationCenter::defaultCenter(),
            HXUserInfoData::sharedHXUserInfoData(), UserDefaults::standardUserDefaults());
        // The parser hands every key code to the dispatcher from now on.
        ConnectionDataManager::sharedConnectionDataManager().setKeyEventSink(m);
        return m;
    }();
    return *shared;
}

AppPressEventHost::AppPressEventHost(HXUserInfoData& session, MKeyManager& keys,
                                     DeviceConfigManger& profile)
    : session_(session), keys_(keys), profile_(profile) {}

AppPressEventHost& AppPressEventHost::shared() {
    // The host holds references to the three shared managers it is built from.
    static AppPressEventHost* host =  // never destroyed
        new AppPressEventHost(HXUserInfoData::sharedHXUserInfoData(),
                              MKeyManager::sharedMKeyManager(),
                              DeviceConfigManger::sharedDeviceConfigManger());
    return *host;
}

std::chrono::system_clock::time_point AppPressEventHost::now() {
    return std::chrono::system_clock::now();
}

int64_t AppPressEventHost::deviceNum() {
    return session_.mouseInfoItem()->deviceNum;
}

bool AppPressEventHost::networkReachable() {
    // -1 (not known yet) counts as reachable: only a known loss of the network stops a session.
    return session_.netStatus != 0;
}

// Each KeySetting reads the matching getter of the key manager.
int32_t AppPressEventHost::keyFunction(KeySetting setting) {
    switch (setting) {
        case KeySetting::voiceKeyShort:
            return keys_.voiceKeyShort();
        case KeySetting::voiceKeyLong:
            return keys_.voiceKeyLong();
        case KeySetting::aiKeyShort:
            return keys_.aiKeyShort();
        case KeySetting::aiKeyLong:
            return keys_.aiKeyLong();
        case KeySetting::trKeyShort:
            return keys_.trKeyShort();
        case KeySetting::trKeyLong:
            return keys_.trKeyLong();
        case KeySetting::mKeyShort:
            return keys_.mKeyShort();
        case KeySetting::mKeyLong:
            return keys_.mKeyLong();
    }
    // Reached only for a value outside the listed enumerators, such as an integer cast to
    // KeySetting.
    return -1;
}

std::string AppPressEventHost::openUrl() {
    return keys_.openUrl();
}

std::string AppPressEventHost::mKeySearchEngine() {
    return keys_.mKey_searchEngine();
}

bool AppPressEventHost::isKeyShortClick() {
    return profile_.isKeyShortClick();
}

bool AppPressEventHost::mKeyGoogleEngine() {
    return profile_.mKeyGoogleEngine();
}

// True only when the profile's buttons configuration is a non-empty JSON array; an object, null or
// empty array gives false.
bool AppPressEventHost::hasButtonsConfigs() {
    const auto buttons = profile_.getButtonsConfigs();
    return buttons.is_array() && !buttons.empty();
}

bool AppPressEventHost::screenRecordingAllowed() {
    return HXAuthorizeManager::checkSystemPermission(kScreenRecording);
}

// The key is localized before display, and the seconds are passed through unchanged.
void AppPressEventHost::showToast(const std::string& key, int64_t seconds) {
    HXToastManager::sharedHXToastManager().showText(PWLLocalizedString::pwlAppLocalizedString(key),
                                                    seconds);
}

void AppPressEventHost::showSpeechView(uint32_t type) {
    HXSpeechViewShow::sharedHXSpeechViewShow().showSpeechView(type);
}

// The tip shows the language manager's code name for the given text, not the text itself.
void AppPressEventHost::setSpeechTip(const std::string& languageText) {
    HXSpeechViewShow::sharedHXSpeechViewShow().setTipText(
        LanguageManger::sharedLanguageManger().codeName(languageText));
}

void AppPressEventHost::dismissWithFinishString(const std::string& key) {
    HXSpeechViewShow::sharedHXSpeechViewShow().dismissWithFinishString(
        PWLLocalizedString::pwlAppLocalizedString(key));
}

void AppPressEventHost::dismissSpeechView() {
    HXSpeechViewShow::sharedHXSpeechViewShow().dismissSpeechView();
}

void AppPressEventHost::startSpeechRecognition(int32_t function, int32_t event) {
    AudioMonitorServiceManger::sharedAudioMonitorServiceManger().startSpeechRecognition(function,
                                                                                        event);
}

void AppPressEventHost::endSpeechRecognition(int32_t event) {
    AudioMonitorServiceManger::sharedAudioMonitorServiceManger().endSpeechRecognition(event);
}

void AppPressEventHost::openAuthWebView() {
    HXAuthorizeManager::openAuthWebView();
}

void AppPressEventHost::showRegionSelector() {
    ScreenRegionSelector::sharedScreenRegionSelector().show();
}

// Each Shortcut maps to one keyboard action; a value outside the enumerators does nothing.
void AppPressEventHost::post(Shortcut shortcut) {
    switch (shortcut) {
        case Shortcut::enter:
            HXActionManager::sendEnterWithKeyBoard();
            break;
        case Shortcut::back:
            HXKeyboardEventManager::performActionBasedOnActiveApp();
            break;
        case Shortcut::showDesktop:
            HXKeyboardEventManager::backHome();
            break;
        case Shortcut::windowSwitcher:
            HXActionManager::sendWindowTabWithKeyBoard();
            break;
        case Shortcut::lockScreen:
            HXKeyboardEventManager::lockScreeen();
            break;
        case Shortcut::shiftOptionZX:
            HXKeyboardEventManager::simulateCombinationKeyEvent();
            break;
    }
}

void AppPressEventHost::openURL(const std::string& address) {
    Workspace::shared().openURL(address);
}

// Opened as an address through openConfigured, so a failed open is not logged.
void AppPressEventHost::openSearchHome(bool google) {
    openConfigured(google ? kGoogleHomeKey : kEngineHomeKey, false);
}

void AppPressEventHost::openMKeyFile() {
    SearchCmdManager::sharedSearchCmdManager().openFile();
}

// The companion application comes from ServiceSettings. The calculator maps to the "Calculator"
// category, and every other value maps to "TerminalEmulator".
void AppPressEventHost::openApplication(Application application) {
    if (application == Application::companion) {
        openConfigured(kCompanionKey, true);
        return;
    }
    const char* category =
        application == Application::calculator ? "Calculator" : "TerminalEmulator";
    const auto app = Workspace::shared().applicationInCategory(category);
    // Launches by path, or by id when the path is empty. The log names the application, or the
    // category when none was found.
    if (!app || !Workspace::shared().launchApplication(app->path.empty() ? app->id : app->path))
        HXLog("Failed to launch application: {}", app ? app->name : std::string(category));
}

// AppDelegate observes this notification and answers it with openApp.
void AppPressEventHost::postOpenApp() {
    NotificationCenter::defaultCenter().post("OpenAppNotification");
}

// Does nothing when no delegate is live, as in unit tests, or before the launch has made the home
// window.
void AppPressEventHost::closeHomeWindow() {
    if (auto* delegate = AppDelegate::current()) {
        if (auto* wc = delegate->homeWc()) wc->window().close();
    }
}

// The data is recorded under the function-use state of the statistics manager.
void AppPressEventHost::recordFunctionUse(const nlohmann::json& datas) {
    StatisticManager::deviceStatisticWtihState(StatisticManager::kFunctionState, datas);
}

}  // namespace mivora

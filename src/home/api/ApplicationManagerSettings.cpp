// The application settings routes of the local web API: settings, language and search-engine
// lists, permissions, the log export, the system settings and the feedback mail.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>

#include "core/HXUserInfoData.h"
#include "core/Log.h"
#include "core/NotificationCenter.h"
#include "core/language/LanguageManger.h"
#include "core/language/PWLLocalizedString.h"
#include "core/services/HXAuthorizeManager.h"
#include "core/storage/Paths.h"
#include "core/storage/ServiceSettings.h"
#include "core/ui/HXToastManager.h"
#include "home/FileSaver.h"
#include "home/api/ApplicationManager.h"
#include "home/api/WebsiteDataStore.h"
#include "platform/Workspace.h"
#include "profiles/DeviceConfigManger.h"

namespace mivora {

namespace {

// One search-engine row. name is the shown text; settingKey is read from the service settings, and
// fallback is used when that key has no value.
struct Engine {
    const char* name;  // interface text, looked up; Yandex's is not
    bool lookedUp;
    const char* settingKey;
    const char* fallback;
};

// Query addresses (the words are appended) and M-key hosts: service settings, else these.
constexpr Engine kSearchEngines[] = {
    {"百度", true, "searchUrlBaidu", "https://www.baidu.com/s?wd="},
    {"谷歌", true, "searchUrlGoogle", "https://www.google.com/search?q="},
    {"雅虎", true, "searchUrlYahoo", "https://search.yahoo.com/search?p="},
    {"Yandex", false, "searchUrlYandex", "https://yandex.com/search/?text="},
};
// These entries have their own keys and bare hosts. getMkeySearchEngineList translates every name
// here whatever lookedUp holds.
constexpr Engine kMKeySearchEngines[] = {
    {"百度", true, "searchHostBaidu", "www.baidu.com"},
    {"谷歌", true, "searchHostGoogle", "www.google.com"},
    {"雅虎", true, "searchHostYahoo", "search.yahoo.com"},
    {"必应", true, "searchHostBing", "www.bing.com"},
};

}  // namespace

// Returns the service setting when the lookup yields a value, else a copy of fallback. A stored
// empty string is returned as it is.
std::string ApplicationManager::setting(const char* key, const char* fallback) const {
    auto value = c_.services.lookup(key).value;
    return value ? *value : std::string(fallback);
}

// isHiddenUpdate is always true and isHiddenLogs always 0. version joins the short version and
// build number, so 1.2.0 and 57 give "1.2.0 (57)".
ApplicationManager::Json ApplicationManager::getAppSetting() {
    LanguageManger& lang = c_.language;
    Json settings = Json::object();
    settings["areaFlag"] = lang.regionIndex();
    settings["isAutoStart"] = lang.bootUpSwitch();
    settings["version"] = fmt::format("{} ({})", c_.shortVersion, c_.buildNumber);
    settings["language"] = lang.readWebLanguageCode();
    const auto list = lang.uiLanguageList();
    // A missing or JSON-null language list is sent as the empty string, not as null.
    settings["langList"] = list && !list->is_null() ? Json(*list) : Json("");
    settings["isHiddenUpdate"] = true;
    settings["isHiddenLogs"] = 0;
    settings["cachePath"] = Paths::documents().string();
    return settings;
}

// Applies whichever of lang, autoStart, cleanCache and areaFlag the request carries, in that
// order. A request that does not parse changes nothing.
void ApplicationManager::setAppSettings(const std::string& request) {
    const auto params = textParams(request);
    if (!params) return;
    LanguageManger& lang = c_.language;
    if (auto it = params->find("lang"); it != params->end()) {
        lang.setUiLanguageCode(it->second);
        // The notification is posted after the new code is stored, so observers read the new
        // language.
        isLangRefresh_ = true;
        c_.center.post("RefreshLanguageNotification");
    }
    if (auto it = params->find("autoStart"); it != params->end()) {
        // Only the exact texts true and false count. A value such as 1 or yes leaves the boot
        // switch alone and skips applyBootUp.
        if (it->second == "true" || it->second == "false") {
            lang.setBootUpSwitch(it->second == "true");
            if (c_.applyBootUp) c_.applyBootUp();
        }
    }
    // Presence alone clears the cache; the value of cleanCache is never read.
    if (params->contains("cleanCache")) clearnCachAlet();
    if (auto it = params->find("areaFlag"); it != params->end())
        lang.setRegionIndex(static_cast<uint64_t>(request_params::integerValue(it->second)));
}

void ApplicationManager::clearnCachAlet() {
    c_.websiteData.removeAllWebsiteData([] { HXLog("cache cleared successfully"); });
}

// "asr" gives 2, "trans" gives 3, and any other type or none gives 0. from, when present, sets the
// audio language before the list is fetched.
ApplicationManager::Json ApplicationManager::getLanguageDicList(const std::string& request) {
    const auto params = textParams(request);
    // A request that does not parse answers the empty string.
    if (!params) return "";
    int32_t type = 0;
    if (auto it = params->find("type"); it != params->end())
        type = it->second == "asr" ? 2 : it->second == "trans" ? 3 : 0;
    if (auto it = params->find("from"); it != params->end())
        c_.language.setAudioLanguage(it->second);
    const auto list = c_.language.getLanguageDicListWith(type);
    return list ? Json(*list) : Json("");
}

ApplicationManager::Json ApplicationManager::getTransFromLanguageDicList() {
    const auto list = c_.language.getLanguageDicListWith(4);
    return list ? Json(*list) : Json("");
}

ApplicationManager::Json ApplicationManager::getSearchEngineList() {
    Json list = Json::array();
    // The url comes from the service settings first, so a stored searchUrlGoogle replaces the
    // built-in query address.
    for (const Engine& e : kSearchEngines)
        list.push_back(Json{{"name", e.lookedUp ? c_.language.getTransLanguage(e.name) : e.name},
                            {"url", setting(e.settingKey, e.fallback)}});
    return list;
}

ApplicationManager::Json ApplicationManager::getMkeySearchEngineList() {
    Json list = Json::array();
    for (const Engine& e : kMKeySearchEngines)
        list.push_back(Json{{"name", c_.language.getTransLanguage(e.name)},
                            {"url", setting(e.settingKey, e.fallback)}});
    return list;
}

ApplicationManager::Json ApplicationManager::getOutputMode() {
    return Json::array({Json{{"label", c_.language.getTransLanguage("兼容模式")}, {"value", "0"}},
                        Json{{"label", c_.language.getTransLanguage("浮窗模式")}, {"value", "1"}}});
}

// Each flag is checkSystemPermission's result for kinds 0 to 4, and desc is always empty.
ApplicationManager::Json ApplicationManager::settingSystemAuthority() {
    Json states = Json::object();
    states["isOpenBle"] = HXAuthorizeManager::checkSystemPermission(0);
    states["isOpenMic"] = HXAuthorizeManager::checkSystemPermission(1);
    states["isOpenSpe"] = HXAuthorizeManager::checkSystemPermission(2);
    states["isOpenAcc"] = HXAuthorizeManager::checkSystemPermission(3);
    states["isOpenSen"] = HXAuthorizeManager::checkSystemPermission(4);
    states["desc"] = "";
    return states;
}

void ApplicationManager::openSystemAuthority(const std::string& request) {
    const Params params = getParamsWithUrlString(request);
    uint64_t type = 5;  // opens nothing
    const std::pair<const char*, uint64_t> order[] = {
        {"isOpenMic", 1}, {"isOpenBle", 0}, {"isOpenSpe", 2}, {"isOpenAcc", 3}, {"isOpenSen", 4}};
    // Keys later in order win, and only their presence counts. isOpenMic with isOpenAcc gives 3,
    // and isOpenSen beats every other key.
    for (const auto& [key, kind] : order)
        if (params.contains(key)) type = kind;
    // An unknown type, or a settings page that opened, returns here. When openSystemAuthority
    // reports false, the user sees that kind's kNoSettingsPageTexts text.
    if (type > 4 || HXAuthorizeManager::openSystemAuthority(type)) return;
    // Reloading the permission page, as before, looked as if the button did nothing.
    HXLog("no settings page for permission {}", type);
    c_.toast.showText(localized(kNoSettingsPageTexts[type]), 3);
}

// Looks the key up in the app's localized strings for the current language, reading from the
// resources folder.
std::string ApplicationManager::localized(const std::string& key) const {
    return PWLLocalizedString::pwlAppLocalizedString(key, c_.language, Paths::resources());
}

// Reads the whole session log into memory. A missing path, a file that will not open, or a read
// that goes bad all leave data empty and end in the failure toast.
void ApplicationManager::exportLogs() {
    const std::string path = c_.session.logFilepath.value_or("");
    std::string data;
    if (!path.empty()) {
        std::ifstream in(path, std::ios::binary);
        if (in) data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (in.bad()) data.clear();
    }
    auto localize = [this](const std::string& key) { return localized(key); };
    if (data.empty()) {
        // An empty panel would save nothing while seeming to succeed.
        HXLog("the log file could not be read; nothing to export");
        c_.toast.showText(localize(FileSaver::kFailedText), 2);
        return;
    }
    // The saved file keeps the log's own name; a path without a file-name part becomes log.log.
    const std::string name = std::filesystem::path(path).filename().string();
    FileSaver(c_.fileDialog, c_.toast, localize)
        .save(name.empty() ? "log.log" : name, "log",
              std::make_shared<const std::string>(std::move(data)));
}

// Desktop entry ids of settings programs, built once and tried in this order.
const std::vector<std::string>& ApplicationManager::settingsApplications() {
    static const std::vector<std::string> ids = {
        "org.gnome.Settings.desktop",  "gnome-control-center.desktop",  "systemsettings.desktop",
        "kdesystemsettings.desktop",   "xfce-settings-manager.desktop", "cinnamon-settings.desktop",
        "mate-control-center.desktop", "lxqt-config.desktop",
    };
    return ids;
}

// The first id that launchApplication accepts ends the search. If none is accepted, a toast
// reports the failure.
void ApplicationManager::openSystmSetting() {
    for (const auto& id : settingsApplications())
        if (c_.workspace.launchApplication(id)) {
            HXLog("System Preferences opened successfully.");
            return;
        }
    HXLog("Failed to open System Preferences.");
    c_.toast.showText(localized(kMouseSettingsFailedText), 3);
}

void ApplicationManager::sendEmail(const std::string& request) {
    const auto params = textParams(request);
    // Without parameters or a connected sender, the request is dropped without a message.
    if (!params || !c_.sendEmail) return;
    // An absent key becomes an empty string, so the sender always gets all three texts.
    auto text = [&params](const char* key) {
        auto it = params->find(key);
        return it == params->end() ? std::string() : it->second;
    };
    // The log goes with the mail unless the page says exactly "false".
    const auto withLog = params->find("withLog");
    c_.sendEmail(text("phoneNum"), text("content"), text("contact"),
                 withLog == params->end() || withLog->second != "false");
}

ApplicationManager::Json ApplicationManager::getQrCode() {
    return Json{{"qrCode", c_.profile.getServiceImageBase64Str()}};
}

}  // namespace mivora

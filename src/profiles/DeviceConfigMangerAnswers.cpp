// The profile's answers: cloud configuration, else the loaded package, else the defaults.
#include <cstdlib>

#include "core/HXUserInfoData.h"
#include "core/ui/ColorHex.h"
#include "profiles/DeviceConfigManger.h"

#ifndef MIVORA_DEFAULT_SEARCH_ENGINE
// Build-time default for the search_engine fallback in getDeviceSetting; defining the macro before
// this point replaces it.
#define MIVORA_DEFAULT_SEARCH_ENGINE "https://www.baidu.com/s?wd="
#endif

namespace mivora {

namespace {

using nlohmann::json;

// A function code written as number or decimal text; anything else reads as 0.
int64_t integerValue(const json& value) {
    // When integerFromJson yields nothing, the result is 0, so a missing or unreadable code cannot
    // be told apart from a real 0.
    return model::integerFromJson<int64_t>(value).value_or(0);
}

std::string withoutHashes(std::string text) {
    // Every '#' is erased, but only when the text starts with one: "#FF#00" becomes "FF00", while
    // "FF#00" stays as it is.
    if (text.starts_with('#')) std::erase(text, '#');
    return text;
}

}  // namespace

// A null result means there is no cloud model. Each getter below checks this first to choose
// between the cloud answer and the package answer.
const CloudDeviceModel* DeviceConfigManger::cloud() const {
    return session_.deviceModel.get();
}

int64_t DeviceConfigManger::modelNumber() const {
    return session_.mouseInfoItem()->deviceNum;
}

std::string DeviceConfigManger::cloudImage(const char* fileName) const {
    return imageCode_(fileName);
}

// Reads jsonDic["setting"][name]. It returns nullopt when the document is not an object, when
// "setting" is missing or not an object, or when name is absent; otherwise it returns whatever
// valueFromJson leaves in text.
std::optional<std::string> DeviceConfigManger::packageSetting(const std::string& name) const {
    const json& doc = package_.jsonDic;
    if (!doc.is_object()) return std::nullopt;
    auto setting = doc.find("setting");
    if (setting == doc.end() || !setting->is_object()) return std::nullopt;
    auto value = setting->find(name);
    if (value == setting->end()) return std::nullopt;
    std::optional<std::string> text;
    model::valueFromJson(*value, text);
    return text;
}

json DeviceConfigManger::getDeviceTabs() const {
    json tabs = json::array();
    // A cloud model without deviceTabs falls through to the package's "devTab" array. Cloud tabs
    // whose url contains "/index.html" are dropped, and a tab with no url is kept.
    if (const auto* c = cloud(); c && c->deviceTabs) {
        for (const auto& tab : *c->deviceTabs)
            if (!tab.url || tab.url->find("/index.html") == std::string::npos)
                tabs.push_back(model::toJson(tab));
        return tabs;
    }
    const json& doc = package_.jsonDic;
    if (doc.is_object())
        if (auto it = doc.find("devTab"); it != doc.end() && it->is_array()) tabs = *it;
    return tabs;
}

std::string DeviceConfigManger::getDeviceBrandImageBase64Str() const {
    return package_.brandImageBase64Str.value_or("");
}

std::string DeviceConfigManger::getDeviceImageBase64Str() const {
    // Device, service and tab images come from the cloud by file name when a cloud model exists;
    // the other images below come only from the package.
    return cloud() ? cloudImage("device.png") : package_.deviceImageBase64Str.value_or("");
}

std::string DeviceConfigManger::getServiceImageBase64Str() const {
    return cloud() ? cloudImage("service.png") : package_.servicemageBase64Str.value_or("");
}

std::string DeviceConfigManger::getTabImageBase64Str() const {
    return cloud() ? cloudImage("tab.png") : package_.tabImageBase64Str.value_or("");
}

std::string DeviceConfigManger::getBottomImageBase64Str() const {
    return package_.bottomImageBase64Str.value_or("");
}
std::string DeviceConfigManger::getAiImageBase64Str() const {
    return package_.aiImageBase64Str.value_or("");
}
std::string DeviceConfigManger::getVoiceImageBase64Str() const {
    return package_.voiceImageBase64Str.value_or("");
}
std::string DeviceConfigManger::getMImageBase64Str() const {
    return package_.mImageBase64Str.value_or("");
}
std::string DeviceConfigManger::getTransImageBase64Str() const {
    return package_.transImageBase64Str.value_or("");
}

std::string DeviceConfigManger::getDeviceDesc() const {
    // With a cloud model but no uiSetting, the answer is "" and the package is not consulted.
    if (const auto* c = cloud()) return c->uiSetting ? c->uiSetting->productDesc1.value_or("") : "";
    const auto& local = package_.localModel;
    return local ? local->productDesc1.value_or("") : "";
}

std::string DeviceConfigManger::getUserManualUrl() const {
    if (const auto* c = cloud()) return c->uiSetting ? c->uiSetting->userManual.value_or("") : "";
    const json& doc = package_.jsonDic;
    if (!doc.is_object()) return "";
    auto manual = doc.find("userManual");
    if (manual == doc.end() || !manual->is_object()) return "";
    auto zh = manual->find("zh");
    // Only the "zh" string of the package's userManual object is used; any other shape yields "".
    return zh != manual->end() && zh->is_string() ? zh->get<std::string>() : "";
}

std::optional<std::string> DeviceConfigManger::getDeviceSetting(
    const std::string& settingName) const {
    // One row per known setting. An unknown name returns nullopt, and a known name always returns
    // a string, falling back to the row's default.
    struct Row {
        const char* name;
        std::optional<std::string> UserSettingModel::*cloudField;
        const char* fallback;
        // On the cloud path only, a stored "main" for a translation target is rewritten to "zh".
        bool mainMeansChinese;
    };
    static const Row rows[] = {
        {"asr_languageAndAccent", &UserSettingModel::asr_languageAndAccent, "main", false},
        {"getword_tranToLanguage", &UserSettingModel::getword_tranToLanguage, "en", true},
        {"snapshot_tranToLanguage", &UserSettingModel::snapshot_tranToLanguage, "en", true},
        {"translation_toLanguage", &UserSettingModel::translation_toLanguage, "en", true},
        {"search_engine", &UserSettingModel::search_engine, MIVORA_DEFAULT_SEARCH_ENGINE, false},
        {"mKeyLong_function", &UserSettingModel::mKeyLong_function, "7", false},
        {"mKeyShort_function", &UserSettingModel::mKeyShort_function, "9", false},
    };
    for (const auto& row : rows) {
        if (settingName != row.name) continue;
        std::optional<std::string> value;
        if (const auto* c = cloud()) {
            // cloudField is a member pointer, so each row reads its own field of the cloud
            // userSetting.
            if (c->userSetting) value = (*c->userSetting).*row.cloudField;
            if (row.mainMeansChinese && value == "main") value = "zh";
        } else if (settingName == "asr_languageAndAccent") {
            const auto& local = package_.localModel;
            if (local && local->setting) value = local->setting->asr_languageAndAccent;
        } else {
            value = packageSetting(settingName);
        }
        // Example: for mKeyLong_function with no stored value, the answer is "7".
        return value ? *value : std::string(row.fallback);
    }
    return std::nullopt;
}

bool DeviceConfigManger::mKeyGoogleEngine() const {
    if (const auto* c = cloud()) return c->uiSetting && c->uiSetting->mKeyGoogleEngine;
    return package_.localModel && package_.localModel->mKeyGoogleEngine;
}

std::string DeviceConfigManger::getCustomMenu() const {
    if (const auto* c = cloud()) {
        // A missing or non-array customMenu gives the default menu, but an empty array gives "".
        if (!c->uiSetting || !c->uiSetting->customMenu || !c->uiSetting->customMenu->is_array())
            return kDefaultCustomMenu;
        std::string joined;
        bool first = true;
        for (const auto& id : *c->uiSetting->customMenu) {
            if (!first) joined += ",";
            first = false;
            // Non-string ids are written as JSON text, so [3,"a"] joins to "3,a".
            joined += id.is_string() ? id.get<std::string>() : id.dump();
        }
        return joined;
    }
    const auto& local = package_.localModel;
    return local && local->customMenu ? *local->customMenu : kDefaultCustomMenu;
}

std::string DeviceConfigManger::getSettingMenu() const {
    const auto& local = package_.localModel;
    return local && local->settingMenu ? *local->settingMenu : kDefaultSettingMenu;
}

std::string DeviceConfigManger::getDisplayName() const {
    if (const auto* c = cloud())
        return c->driverSetting ? c->driverSetting->displayName.value_or("") : "";
    const auto& local = package_.localModel;
    // From the package, only the English display name is used.
    return local && local->displayName ? local->displayName->en.value_or("") : "";
}

bool DeviceConfigManger::isTyEnter() const {
    const auto& local = package_.localModel;
    // Only the first KeyAction's mark is checked for "TypingEnter".
    if (!local || !local->KeyAction || local->KeyAction->empty()) return false;
    const auto& mark = local->KeyAction->front().mark;
    return mark && mark->find("TypingEnter") != std::string::npos;
}

json DeviceConfigManger::getButtonsConfigs() const {
    const json& doc = package_.jsonDic;
    if (doc.is_object())
        if (auto it = doc.find("buttons"); it != doc.end() && it->is_array()) return *it;
    return json::array();
}

int64_t DeviceConfigManger::getAiKeyDefaultNum(bool isLong) const {
    int64_t result = 0;
    // The last "ai_key" entry wins. A matching entry without the field gives 0, and no matching
    // entry at all also gives 0.
    for (const auto& entry : getButtonsConfigs()) {
        if (!entry.is_object() || entry.value("name", json()) != "ai_key") continue;
        auto it = entry.find(isLong ? "long_default" : "short_default");
        result = it == entry.end() ? 0 : integerValue(*it);
    }
    return result;
}

int64_t DeviceConfigManger::getKeyDefaultNum(const std::string& keyName, bool with) const {
    // The value -1 means "no answer yet"; it is replaced by the hard-coded defaults at the end.
    int64_t result = -1;
    const json buttons = getButtonsConfigs();
    if (!buttons.empty()) {
        for (const auto& entry : buttons) {
            if (!entry.is_object() || entry.value("name", json()) != keyName) continue;
            auto it = entry.find(with ? "long_default" : "short_default");
            // The last entry named keyName wins, and a missing field gives 0. If no entry matches,
            // result stays -1.
            result = it == entry.end() ? 0 : integerValue(*it);
        }
    } else if (keyName == "m_key") {
        // For these two names, getDeviceSetting always returns text (at worst "7" or "9"), so code
        // is set. Text like "7" reads as 7, and non-numeric text reads as 0.
        auto code = getDeviceSetting(with ? "mKeyLong_function" : "mKeyShort_function");
        result = code ? integerValue(json(*code)) : -1;
    }
    // A configured value of -1 also lands here and is replaced by the defaults below.
    if (result != -1) return result;

    // The user's stored choices for these keys are the key settings' business: only the
    // profile's default is answered here, and nothing stored is touched.
    if (keyName == "m_key") return with ? 7 : 9;
    if (keyName == "voice_key") return 7;
    if (keyName == "ai_key") return with ? 7 : 21;
    // A short translate_key press has no default, so the caller gets -1.
    if (keyName == "translate_key") return with ? 8 : -1;
    return -1;
}

std::optional<std::string> DeviceConfigManger::getTitleImage() const {
    return package_.titleImageBase64Str;
}

bool DeviceConfigManger::isBrelle() const {
    const int64_t number = modelNumber();
    // Model numbers 30, 78 and 262 count as Brelle.
    return number == 30 || number == 78 || number == 262;
}

std::string DeviceConfigManger::getThemeColorName() const {
    // Brelle models always get kBrelleThemeColor, whatever the cloud or package says.
    if (isBrelle()) return kBrelleThemeColor;
    std::optional<std::string> colour;
    if (const auto* c = cloud()) {
        if (c->driverSetting) colour = c->driverSetting->backgroundColor;
    } else if (package_.localModel) {
        colour = package_.localModel->backgroundColor;
    }
    // Example: "#1A2B3C" gives "1A2B3C". With no colour found, kDefaultThemeColor is used.
    return colour ? withoutHashes(*colour) : kDefaultThemeColor;
}

Color DeviceConfigManger::getThemeColor() const {
    // getThemeColorName returns the colour without a leading '#', so one is prefixed before
    // parsing: "1A2B3C" becomes "#1A2B3C".
    return hex::colorWithHexString("#" + getThemeColorName());
}

std::string DeviceConfigManger::getTitleName() const {
    if (const auto* c = cloud()) {
        // From the cloud, an empty title counts as missing. A package titleText is returned even
        // when it is empty.
        if (c->driverSetting && c->driverSetting->titleText &&
            !c->driverSetting->titleText->empty())
            return *c->driverSetting->titleText;
        return kDefaultTitle;
    }
    const auto& local = package_.localModel;
    return local && local->titleText ? *local->titleText : kDefaultTitle;
}

std::string DeviceConfigManger::getTitleColor() const {
    if (const auto* c = cloud()) {
        if (c->driverSetting && c->driverSetting->titleTextColor &&
            !c->driverSetting->titleTextColor->empty())
            return withoutHashes(*c->driverSetting->titleTextColor);
        return kDefaultThemeColor;
    }
    const auto& local = package_.localModel;
    return local && local->titleTextColor ? *local->titleTextColor : kDefaultThemeColor;
}

bool DeviceConfigManger::isKeyShortClick() const {
    // A cloud model without driverSetting answers false; the package is not consulted.
    if (const auto* c = cloud()) return c->driverSetting && c->driverSetting->mKeyShortClick;
    return package_.localModel && package_.localModel->mKeyShortClick;
}

}  // namespace mivora

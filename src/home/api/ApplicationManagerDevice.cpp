// The device routes of the local web API: the device page's configuration, DPI and hardware
// settings, product information, serial number and pictures.
#include <string>
#include <utility>

#include "core/AESEncryptTool.h"
#include "core/HXUserInfoData.h"
#include "core/Log.h"
#include "core/NotificationCenter.h"
#include "core/ValidUtf8.h"
#include "core/language/LanguageManger.h"
#include "core/storage/UserDefaults.h"
#include "device/SendDataManage.h"
#include "home/api/ApplicationManager.h"
#include "profiles/DeviceConfigManger.h"
#include "profiles/DpiManger.h"
#include "profiles/MKeyManager.h"

namespace mivora {

using request_params::boolValue;
using request_params::int32Value;

// There are three outcomes. A refused request returns "" (route() replaces the reply anyway). A
// request without parameters returns the full configuration. Otherwise the parameters are stored
// and echoed back as strings. For example, "device/setDeviceSetting?asr_enablePtt=1" stores the
// switch and answers {"asr_enablePtt":"1"}. Unknown keys are echoed too, but nothing is stored for
// them.
ApplicationManager::Json ApplicationManager::getDeviceSetting(const std::string& request) {
    auto params = textParams(request);
    if (!params) return "";
    if (params->empty()) return getDeviceCnfig();
    saveLocalConfig(*params);
    Json answer = Json::object();
    for (const auto& [key, value] : *params) answer[key] = value;
    return answer;
}

// Mixes values read from the language and key managers with fixed values. mKey_function and
// mKeyShort_function both report mKeyShort.
ApplicationManager::Json ApplicationManager::getDeviceCnfig() {
    LanguageManger& lang = c_.language;
    MKeyManager& keys = c_.keys;
    Json config = Json::object();
    config["asr_enablePtt"] = lang.enablePtt();
    config["asr_enableWpgs"] = 0;
    config["typing_enableEnter"] = lang.typingeEnter();
    config["asr_languageAndAccent"] = lang.audioLanguage();
    config["asr_typingOutputMode"] = lang.outMode();
    config["deviceName"] = "mouse";
    config["entityType"] = "DataCore";
    config["getword_enable"] = lang.transOpen();
    config["getword_tranFromLanguage"] = lang.tranFromLanguage();
    config["getword_tranToLanguage"] = lang.tranToLanguage();
    config["isWin11"] = 0;
    config["key"] = "Tovel-Glidex-51720-43976";
    config["key_MidMouse_LongPress"] = 1;
    config["mKey_function"] = keys.mKeyShort();
    config["mKeyShort_function"] = keys.mKeyShort();
    config["mKeyLong_function"] = keys.mKeyLong();
    config["mKey_functionIndex"] = -1;
    config["mKey_functions"] = "7,8,16;11";
    config["mKey_searchEngine"] = keys.mKey_searchEngine();
    config["mKey_shortcut_Str"] = "";
    config["mKey_shortcut_key"] = 0;
    config["mKey_shortcut_modifiers"] = 0;
    config["mKey_url"] = keys.openUrl();
    config["record_enableMicTray"] = 1;
    config["search_engine"] = lang.searchEngine();
    config["serialNumber"] = "sn";
    config["shortcut_search"] = "F11";
    config["shortcut_translation"] = "F12";
    config["shortcut_typing"] = "F2";
    config["slider_value"] = 0;
    config["snapshot_ocrLanguage"] = lang.orcFromLanguage();
    config["snapshot_shortcut"] = "Ctrl+Q";
    config["snapshot_tranFromLanguage"] = lang.orcFromLanguage();
    config["snapshot_tranToLanguage"] = lang.orcToLanguage();
    config["translation_dialogMode"] = lang.dialogMode();
    config["translation_fontSize"] = 9;
    config["translation_fromLanguage"] = "auto";
    config["translation_toLanguage"] = lang.audioToLanguage();
    config["trKeyLong_funtion"] = keys.trKeyLong();
    config["trKeyShort_function"] = keys.trKeyShort();
    config["voiceKeyLong_function"] = keys.voiceKeyLong();
    config["voiceKeyShort_function"] = keys.voiceKeyShort();
    config["aiKeyLong_function"] = keys.aiKeyLong();
    config["aiKeyShort_function"] = keys.aiKeyShort();
    config["fileLocation"] = keys.fileUrl();
    return config;
}

// A key is applied only when it is present, and keys it does not know are ignored. Both
// mKey_function and mKeyShort_function set mKeyShort, and because mKeyShort_function is applied
// later, it wins when both arrive.
void ApplicationManager::saveLocalConfig(const Params& params) {
    LanguageManger& lang = c_.language;
    MKeyManager& keys = c_.keys;
    // Looks the key up once and applies the setter to its text value only when the key exists.
    auto with = [&params](const char* key, auto&& apply) {
        if (auto it = params.find(key); it != params.end()) apply(it->second);
    };
    using Text = const std::string&;
    with("asr_typingOutputMode", [&](Text v) { lang.setOutMode(int32Value(v)); });
    with("asr_languageAndAccent", [&](Text v) { lang.setAudioLanguage(v); });
    with("getword_tranToLanguage", [&](Text v) { lang.setTranToLanguage(v); });
    with("snapshot_ocrLanguage", [&](Text v) { lang.setOrcFromLanguage(v); });
    with("snapshot_tranToLanguage", [&](Text v) { lang.setOrcToLanguage(v); });
    with("translation_toLanguage", [&](Text v) { lang.setAudioToLanguage(v); });
    with("translation_dialogMode", [&](Text v) { lang.setDialogMode(boolValue(v)); });
    with("asr_enablePtt", [&](Text v) { lang.setEnablePtt(boolValue(v)); });
    with("getword_enable", [&](Text v) {
        lang.setTransOpen(boolValue(v));
        // The notification is posted after the switch is stored, so observers read the new value.
        c_.center.post("WordEnableNotification");
    });
    with("search_engine", [&](Text v) {
        // Base64 of the query address, skipping foreign characters, "=" among them; what does
        // not decode to text keeps the stored address.
        const auto bytes = AESEncryptTool::base64Decode(v, AESEncryptTool::Padding::Skipped);
        const std::string address = bytes ? std::string(bytes->begin(), bytes->end()) : "";
        // The address is stored only when decoding succeeded and the bytes form valid UTF-8;
        // otherwise the stored engine stays unchanged.
        if (bytes && isValidUtf8(address))
            lang.setSearchEngine(address);
        else
            HXLog("search engine not stored: the value is not Base64 of UTF-8 text");
    });
    with("mKey_function", [&](Text v) { keys.setMKeyShort(int32Value(v)); });
    with("mKey_url", [&](Text v) { keys.setOpenUrl(v); });
    with("mKeyShort_function", [&](Text v) { keys.setMKeyShort(int32Value(v)); });
    with("mKeyLong_function", [&](Text v) { keys.setMKeyLong(int32Value(v)); });
    with("aiKeyLong_function", [&](Text v) { keys.setAiKeyLong(int32Value(v)); });
    with("aiKeyShort_function", [&](Text v) { keys.setAiKeyShort(int32Value(v)); });
    with("voiceKeyLong_function", [&](Text v) { keys.setVoiceKeyLong(int32Value(v)); });
    with("voiceKeyShort_function", [&](Text v) { keys.setVoiceKeyShort(int32Value(v)); });
    with("trKeyLong_function", [&](Text v) { keys.setTrKeyLong(int32Value(v)); });
    with("trKeyShort_function", [&](Text v) { keys.setTrKeyShort(int32Value(v)); });
    with("mKey_searchEngine", [&](Text v) { keys.setMKey_searchEngine(v); });
    with("typing_enableEnter", [&](Text v) { lang.setTypingeEnter(boolValue(v)); });
}

std::vector<std::string> ApplicationManager::dpiLabels() const {
    return c_.dpi.getMouseDpiArray();
}

// The model's DPI labels are copied into a JSON array in the order DpiManger gives them; the
// page's dpiIndex refers to this order.
ApplicationManager::Json ApplicationManager::getDpiConfig() {
    Json labels = Json::array();
    for (const auto& label : dpiLabels()) labels.push_back(label);
    return labels;
}

// With parameters, this applies the open-URL switch and the DPI label and echoes them. Without
// parameters, it reports the current DPI. Either way the answer ends with the session's current
// switch, battery and connection mode.
ApplicationManager::Json ApplicationManager::getHardwareSetting(const std::string& request) {
    const Params params = getParamsWithUrlString(request);
    std::string label;
    int64_t index = 0;
    if (!params.empty()) {
        if (auto it = params.find("enableOpenUrl"); it != params.end()) {
            const bool on = boolValue(it->second);
            c_.session.mouseInfoItem()->isOpenDownUrl = on;
            // Both the session item and the mouse are updated, so the answer below already shows
            // the new switch.
            c_.sender.sendURLState(on ? 1 : 0);
        }
        if (auto it = params.find("dpi"); it != params.end()) {
            label = it->second;
            // An unknown label answers with index -1 but still echoes the label as sent. A known
            // label is applied, and its position becomes dpiIndex.
            const int64_t position = c_.dpi.getIndexWithDpiString(label);
            // A label the model does not have is not sent to the mouse.
            if (position == DpiManger::NSNotFound) {
                HXLog("DPI label not in the model's list; nothing sent");
                index = -1;
            } else {
                c_.dpi.setDpiNumByIndex(position);
                index = position;
            }
        }
    } else {
        // The current DPI number is mapped back to an index. The label is filled only when that
        // index is inside the label list; otherwise it stays "".
        index = c_.dpi.getIndexWithDpiNum(c_.session.mouseInfoItem()->dpi);
        const auto labels = dpiLabels();
        if (index >= 0 && index < static_cast<int64_t>(labels.size()))
            label = labels[static_cast<size_t>(index)];
    }
    const auto item = c_.session.mouseInfoItem();
    Json answer = Json::object();
    answer["dpi"] = label;
    answer["dpiIndex"] = index;
    answer["enableLight"] = -1;
    answer["enableOpenUrl"] = item->isOpenDownUrl;
    answer["battery"] = item->power;
    answer["isBlueTooth"] = item->deviceConnectionMode == 2 ? 1 : 0;
    return answer;
}

// True until any value is stored under "isFirstOpened"; the stored value itself is not read.
bool ApplicationManager::isFirstOpened() const {
    return !c_.defaults.hasKey("isFirstOpened");
}

ApplicationManager::Json ApplicationManager::getProductInfo() {
    const DeviceConfigManger& profile = c_.profile;
    Json info = Json::object();
    info["brandImage"] = profile.getDeviceBrandImageBase64Str();
    info["productDesc1"] = profile.getDeviceDesc();
    info["userManual"] = profile.getUserManualUrl();
    info["mKeyShortClick"] = profile.isKeyShortClick();
    const auto buttons = profile.getButtonsConfigs();
    // A button configuration that is not an array is replaced by an empty array, so the page
    // always receives an array.
    info["buttons"] = buttons.is_array() ? Json(buttons) : Json::array();
    info["mKeyGoogleEngine"] = profile.mKeyGoogleEngine();
    info["isFirstOpened"] = isFirstOpened();
    info["hasGuidePage"] = 1;
    info["backgroundColor"] = profile.getThemeColorName();
    info["aiThemeColor"] = profile.getThemeColorName();
    info["appName"] = c_.appName;
    info["hiddenMenu"] = profile.getHiddenMenu();
    info["customMenu"] = profile.getCustomMenu();
    info["settingMenu"] = profile.getSettingMenu();
    info["disableFunctions"] = "function_search_auto_set";
    return info;
}

ApplicationManager::Json ApplicationManager::getProductInfoV2() {
    const nlohmann::json& config = c_.session.deviceConfig;
    Json info = Json::object();
    // Each of the five sections is copied when the session's configuration holds it with a
    // non-null value. A missing section, or a configuration that is not an object, gives "".
    for (const char* name : {"uiSetting", "userSetting", "driverSetting", "others", "uiPages"}) {
        const bool held = config.is_object() && config.contains(name) && !config[name].is_null();
        info[name] = held ? Json(config[name]) : Json("");
    }
    info["isFirstOpened"] = isFirstOpened();
    return info;
}

ApplicationManager::Json ApplicationManager::getSerialNum() {
    const auto item = c_.session.mouseInfoItem();
    // A missing serial number or firmware version gives "" rather than null.
    return Json{{"model", item->deviceNum},
                {"serialNum", item->sn.value_or("")},
                {"firmwareVer", item->softwareVersion.value_or("")}};
}

ApplicationManager::Json ApplicationManager::getImageList() {
    std::vector<std::string> names =
        c_.cloudImageNames ? c_.cloudImageNames() : std::vector<std::string>{};
    if (names.empty()) names = c_.profile.imageNames();
    std::string joined;
    for (const auto& name : names) {
        if (!joined.empty()) joined += ',';
        joined += name;
    }
    return Json{{"imageListName", joined}, {"imageListPath", ""}};
}

ApplicationManager::Json ApplicationManager::getImage(const std::string& request) {
    const Params params = getParamsWithUrlString(request);
    Json entries = Json::array();
    auto it = params.find("imageListName");
    // Without imageListName, this answers with an empty imageArray rather than failing.
    if (it == params.end()) return Json{{"imageArray", entries}};

    // The cloud source is asked for its names again here. Cloud mode holds only while that list is
    // not empty, matching getImageList's choice.
    const bool cloud = c_.cloudImageNames && !c_.cloudImageNames().empty();
    const DeviceConfigManger& profile = c_.profile;
    std::string_view list = it->second;
    // Splits on commas, keeping empty pieces. For "brand.png,,x.png" the names are "brand.png", ""
    // and "x.png". Outside cloud mode only the first can produce data.
    for (size_t start = 0;;) {
        const size_t comma = list.find(',', start);
        const std::string name(list.substr(
            start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        std::string data;
        if (cloud)
            data = c_.cloudImageCode ? c_.cloudImageCode(name) : "";
        else if (name == "service.png")
            data = profile.getServiceImageBase64Str();
        else if (name == "device.png")
            data = profile.getDeviceImageBase64Str();
        else if (name == "brand.png")
            data = profile.getDeviceBrandImageBase64Str();
        else if (name == "tab.png")
            data = profile.getTabImageBase64Str();
        // Names that yield no data are left out of the array, so it can be shorter than the
        // requested list.
        if (!data.empty()) entries.push_back(Json{{"imageName", name}, {"imageData", data}});
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return Json{{"imageArray", entries}};
}

ApplicationManager::Json ApplicationManager::checkDeviceStatus() {
    return Json::object();
}

}  // namespace mivora

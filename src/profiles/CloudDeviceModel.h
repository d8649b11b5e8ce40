#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/ModelFields.h"
#include "profiles/DeviceTabModel.h"
#include "profiles/IdentificationModel.h"

namespace mivora {

struct UiSettingModel {
    std::optional<std::string> hiddenSubModuleUi;
    std::optional<std::string> productDesc1;
    std::optional<nlohmann::json> customMenu;  // list of menu ids
    std::optional<std::string> productDesc2;
    std::optional<std::string> userManual;
    std::optional<std::string> aiUIMode;
    std::optional<std::string> hasGuidePage;
    std::optional<std::string> productName;
    std::optional<std::string> emailAddress;
    std::optional<std::string> ledControl;
    std::optional<std::string> pptMode;
    std::optional<std::string> enableDevicePage;
    std::optional<std::string> aiThemeColor;
    std::optional<std::string> deviceImages;  // address of the image archive
    bool mKeyGoogleEngine = false;

    static constexpr auto fields() {
        using T = UiSettingModel;
        return std::make_tuple(
            model::field("hiddenSubModuleUi", &T::hiddenSubModuleUi),
            model::field("productDesc1", &T::productDesc1),
            model::field("customMenu", &T::customMenu),
            model::field("productDesc2", &T::productDesc2),
            model::field("userManual", &T::userManual), model::field("aiUIMode", &T::aiUIMode),
            model::field("hasGuidePage", &T::hasGuidePage),
            model::field("productName", &T::productName),
            model::field("emailAddress", &T::emailAddress),
            model::field("ledControl", &T::ledControl), model::field("pptMode", &T::pptMode),
            model::field("enableDevicePage", &T::enableDevicePage),
            model::field("aiThemeColor", &T::aiThemeColor),
            model::field("deviceImages", &T::deviceImages),
            model::field("mKeyGoogleEngine", &T::mKeyGoogleEngine));
    }
};

struct UserSettingModel {
    std::optional<std::string> aiKeyShort_function;
    std::optional<std::string> aiKeyLong_function;
    std::optional<std::string> asr_languageAndAccent;
    std::optional<std::string> getword_tranToLanguage;
    std::optional<std::string> mKeyLong_function;
    std::optional<std::string> mKeyShort_function;
    std::optional<std::string> search_engine;
    std::optional<std::string> snapshot_tranToLanguage;
    std::optional<std::string> trKeyLong_function;
    std::optional<std::string> trKeyShort_function;
    bool translation_dialogMode = false;
    std::optional<std::string> translation_toLanguage;
    std::optional<std::string> voiceKeyLong_function;
    std::optional<std::string> voiceKeyShort_function;

    static constexpr auto fields() {
        using T = UserSettingModel;
        return std::make_tuple(model::field("aiKeyShort_function", &T::aiKeyShort_function),
                               model::field("aiKeyLong_function", &T::aiKeyLong_function),
                               model::field("asr_languageAndAccent", &T::asr_languageAndAccent),
                               model::field("getword_tranToLanguage", &T::getword_tranToLanguage),
                               model::field("mKeyLong_function", &T::mKeyLong_function),
                               model::field("mKeyShort_function", &T::mKeyShort_function),
                               model::field("search_engine", &T::search_engine),
                               model::field("snapshot_tranToLanguage", &T::snapshot_tranToLanguage),
                               model::field("trKeyLong_function", &T::trKeyLong_function),
                               model::field("trKeyShort_function", &T::trKeyShort_function),
                               model::field("translation_dialogMode", &T::translation_dialogMode),
                               model::field("translation_toLanguage", &T::translation_toLanguage),
                               model::field("voiceKeyLong_function", &T::voiceKeyLong_function),
                               model::field("voiceKeyShort_function", &T::voiceKeyShort_function));
    }
};

struct DriverSettingModel {
    std::optional<std::string> titleTextColor;
    std::optional<std::string> systemListenMode;
    std::optional<std::string> backgroundColor;
    bool mKeyShortClick = false;
    std::optional<std::string> displayName;
    std::optional<std::string> enableTabButtons;
    std::optional<std::string> deviceCreateMode;
    std::optional<std::string> edition;
    bool showHiddenTab = false;
    std::optional<std::string> useProxy;
    std::optional<nlohmann::json> searchEngineFilter;
    std::optional<nlohmann::json> outModeFilter;
    std::optional<std::string> titleText;
    std::optional<std::string> device;
    std::optional<std::string> typingBackColor;

    static constexpr auto fields() {
        using T = DriverSettingModel;
        return std::make_tuple(
            model::field("titleTextColor", &T::titleTextColor),
            model::field("systemListenMode", &T::systemListenMode),
            model::field("backgroundColor", &T::backgroundColor),
            model::field("mKeyShortClick", &T::mKeyShortClick),
            model::field("displayName", &T::displayName),
            model::field("enableTabButtons", &T::enableTabButtons),
            model::field("deviceCreateMode", &T::deviceCreateMode),
            model::field("edition", &T::edition), model::field("showHiddenTab", &T::showHiddenTab),
            model::field("useProxy", &T::useProxy),
            model::field("searchEngineFilter", &T::searchEngineFilter),
            model::field("outModeFilter", &T::outModeFilter),
            model::field("titleText", &T::titleText), model::field("device", &T::device),
            model::field("typingBackColor", &T::typingBackColor));
    }
};

struct OthersModel {
    std::optional<std::string> action;
    std::optional<std::string> key;
    std::optional<std::string> url;
    std::optional<std::string> mark;

    static constexpr auto fields() {
        using T = OthersModel;
        return std::make_tuple(model::field("action", &T::action), model::field("key", &T::key),
                               model::field("url", &T::url), model::field("mark", &T::mark));
    }
};

struct UiPagesModel {
    std::optional<std::string> long_functions;
    std::optional<std::string> short_default;
    std::optional<std::string> name;
    std::optional<std::string> short_functions;
    std::optional<std::string> long_default;

    static constexpr auto fields() {
        using T = UiPagesModel;
        return std::make_tuple(model::field("long_functions", &T::long_functions),
                               model::field("short_default", &T::short_default),
                               model::field("name", &T::name),
                               model::field("short_functions", &T::short_functions),
                               model::field("long_default", &T::long_default));
    }
};

// The cloud device configuration of a model. The session record keeps the object it came from
// beside it, because the pages get parts of that object whole.
class CloudDeviceModel {
  public:
    std::optional<UiSettingModel> uiSetting;
    std::optional<UserSettingModel> userSetting;
    std::optional<DriverSettingModel> driverSetting;
    std::optional<std::vector<OthersModel>> others;
    std::optional<std::vector<UiPagesModel>> uiPages;
    std::optional<std::vector<DeviceTabModel>> deviceTabs;
    std::optional<std::vector<IdentificationModel>> identification;

    static constexpr auto fields() {
        using T = CloudDeviceModel;
        return std::make_tuple(
            model::field("uiSetting", &T::uiSetting), model::field("userSetting", &T::userSetting),
            model::field("driverSetting", &T::driverSetting), model::field("others", &T::others),
            model::field("uiPages", &T::uiPages), model::field("deviceTabs", &T::deviceTabs),
            model::field("identification", &T::identification));
    }

    // List field name -> element type name.
    static std::map<std::string, std::string> elementTypes() {
        return {{"others", "OthersModel"},
                {"uiPages", "UiPagesModel"},
                {"deviceTabs", "DeviceTabModel"},
                {"identification", "IdentificationModel"}};
    }
};

}  // namespace mivora

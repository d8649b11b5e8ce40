/*
 * Plain records mirroring a profile's "device.json": LocalDeviceModel at the top, holding a
 * DisplayModel, a SettingModel and lists of tab, action and identification records. Each struct's
 * fields() pairs every member with the key text it is stored under, in a tuple of model::field
 * entries. Text and nested members are optional, so an absent key stays distinct from an empty
 * value. Numeric and flag members instead start at 0 or false. elementTypes names the element type
 * of each list member, for code that needs it by name.
 */
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/ModelFields.h"
#include "profiles/DeviceTabModel.h"
#include "profiles/IdentificationModel.h"

namespace mivora {

// The pair of display texts keyed "cn" and "en"; either may be absent.
struct DisplayModel {
    std::optional<std::string> cn;
    std::optional<std::string> en;

    // Key text matches the member name for both entries.
    static constexpr auto fields() {
        return std::make_tuple(model::field("cn", &DisplayModel::cn),
                               model::field("en", &DisplayModel::en));
    }
};

// The model's default user settings.
struct SettingModel {
    // Every text setting is optional; the two numeric ones hold 0 until a value is set.
    std::optional<std::string> asr_languageAndAccent;
    int32_t asr_typingOutputMode = 0;
    int32_t mKey_functionIndex = 0;
    std::optional<std::string> search_engine;
    std::optional<std::string> mKey_searchEngine;
    std::optional<std::string> getword_tranToLanguage;
    std::optional<std::string> snapshot_tranToLanguage;
    std::optional<std::string> translation_toLanguage;

    // Each key text is spelled exactly as its member, underscores and capitals included, so
    // renaming a member alone leaves its key unchanged.
    static constexpr auto fields() {
        using T = SettingModel;
        return std::make_tuple(model::field("asr_languageAndAccent", &T::asr_languageAndAccent),
                               model::field("asr_typingOutputMode", &T::asr_typingOutputMode),
                               model::field("mKey_functionIndex", &T::mKey_functionIndex),
                               model::field("search_engine", &T::search_engine),
                               model::field("mKey_searchEngine", &T::mKey_searchEngine),
                               model::field("getword_tranToLanguage", &T::getword_tranToLanguage),
                               model::field("snapshot_tranToLanguage", &T::snapshot_tranToLanguage),
                               model::field("translation_toLanguage", &T::translation_toLanguage));
    }
};

// One key action entry. All four members are texts, and any of them may be absent.
struct ActionModel {
    std::optional<std::string> key;
    std::optional<std::string> action;
    std::optional<std::string> url;
    std::optional<std::string> mark;

    static constexpr auto fields() {
        using T = ActionModel;
        return std::make_tuple(model::field("key", &T::key), model::field("action", &T::action),
                               model::field("url", &T::url), model::field("mark", &T::mark));
    }
};

// A built-in profile's "device.json". Several members (image names, userManual, buttons, the
// M key's setting codes) are read from the parsed document kept beside this record.
struct LocalDeviceModel {
    // The three flags start as false.
    bool showHiddenTab = false;
    bool mKeyShortClick = false;
    bool mKeyGoogleEngine = false;
    // Image, colour and menu members are kept as the raw texts of the document, with no parsing
    // here beyond the comma-separated list noted on customMenu.
    std::optional<std::string> device;
    std::optional<std::string> productDesc1;
    std::optional<std::string> brandImage;
    std::optional<std::string> titleImage;
    std::optional<std::string> tabImage;
    std::optional<std::string> productImage;
    std::optional<std::string> backgroundColor;
    std::optional<std::string> typingBackColor;
    std::optional<std::string> customMenu;  // comma-separated ids
    std::optional<std::string> settingMenu;
    std::optional<std::string> titleText;
    std::optional<std::string> titleTextColor;
    std::optional<std::string> hiddenMenu;
    // Nested records and lists are optional as a whole, so a document without them leaves them
    // empty rather than default-built.
    std::optional<DisplayModel> displayName;
    std::optional<SettingModel> setting;
    std::optional<std::vector<DeviceTabModel>> devTab;
    // The key "KeyAction" starts with a capital, unlike the other keys; the member carries the
    // same spelling.
    std::optional<std::vector<ActionModel>> KeyAction;
    std::optional<std::vector<IdentificationModel>> identification;

    // Lists all twenty-one members, in the order they are declared.
    static constexpr auto fields() {
        using T = LocalDeviceModel;
        return std::make_tuple(
            model::field("showHiddenTab", &T::showHiddenTab),
            model::field("mKeyShortClick", &T::mKeyShortClick),
            model::field("mKeyGoogleEngine", &T::mKeyGoogleEngine),
            model::field("device", &T::device), model::field("productDesc1", &T::productDesc1),
            model::field("brandImage", &T::brandImage), model::field("titleImage", &T::titleImage),
            model::field("tabImage", &T::tabImage), model::field("productImage", &T::productImage),
            model::field("backgroundColor", &T::backgroundColor),
            model::field("typingBackColor", &T::typingBackColor),
            model::field("customMenu", &T::customMenu),
            model::field("settingMenu", &T::settingMenu), model::field("titleText", &T::titleText),
            model::field("titleTextColor", &T::titleTextColor),
            model::field("hiddenMenu", &T::hiddenMenu),
            model::field("displayName", &T::displayName), model::field("setting", &T::setting),
            model::field("devTab", &T::devTab), model::field("KeyAction", &T::KeyAction),
            model::field("identification", &T::identification));
    }

    // List field name -> element type name.
    static std::map<std::string, std::string> elementTypes() {
        // One entry for each of the three list members, naming the struct declared for its
        // elements; the names must match these declarations exactly.
        return {{"devTab", "DeviceTabModel"},
                {"KeyAction", "ActionModel"},
                {"identification", "IdentificationModel"}};
    }
};

}  // namespace mivora

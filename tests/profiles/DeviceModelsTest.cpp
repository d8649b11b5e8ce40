/*
 * Checks how model::fromJson maps the two profile shapes: LocalDeviceModel for a package's
 * device.json and CloudDeviceModel for a cloud configuration. A member fills its field only under
 * its exact name and only when the JSON has the declared shape; otherwise the optional field stays
 * empty. Unknown members are ignored. model::toJson writes back only the members a type declares,
 * and each type's elementTypes map is tied to its own field names.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "profiles/CloudDeviceModel.h"
#include "profiles/LocalDeviceModel.h"

namespace mivora {
namespace {

using nlohmann::json;

// Unknown members such as somethingNew, and lower-case twins like devtab and keyAction, are
// ignored rather than treated as errors.
TEST(DeviceModels, BuiltInProfileMapsMemberByMemberWithExactCase) {
    const auto doc = json::parse(R"({
        "showHiddenTab": true, "mKeyShortClick": true, "device": "Mivora M1",
        "customMenu": "my_device,voice_typing", "backgroundColor": "#123456",
        "displayName": {"cn": "鼠标", "en": "Mouse"},
        "userManual": {"zh": "https://example.invalid/zh"},
        "setting": {"asr_languageAndAccent": "en_us", "asr_typingOutputMode": 2, "mKey_functionIndex": "3",
                    "mKeyLong_function": "16"},
        "devTab": [{"tabId": "1", "url": "https://example.invalid/t", "mark": ["a", "b"], "extra": 1}],
        "KeyAction": [{"key": "k", "mark": "TypingEnter"}],
        "identification": [{"vid": "0xE1A5", "pid": "0x0101", "rawdata": true, "name": "M1"}, {"model": "1"}],
        "devtab": [{"tabId": "lower-case t"}], "keyAction": [{"mark": "lower-case k"}],
        "buttons": [{"name": "m_key"}], "somethingNew": 1})");
    const auto m = model::fromJson<LocalDeviceModel>(doc);

    EXPECT_TRUE(m.showHiddenTab);
    EXPECT_TRUE(m.mKeyShortClick);
    // Absent booleans read false and absent optionals stay empty.
    EXPECT_FALSE(m.mKeyGoogleEngine);
    EXPECT_EQ(m.device, "Mivora M1");
    EXPECT_EQ(m.customMenu, "my_device,voice_typing");
    EXPECT_EQ(m.backgroundColor, "#123456");
    EXPECT_FALSE(m.productDesc1);
    ASSERT_TRUE(m.displayName);
    EXPECT_EQ(m.displayName->en, "Mouse");
    EXPECT_EQ(m.displayName->cn, "鼠标");
    ASSERT_TRUE(m.setting);
    EXPECT_EQ(m.setting->asr_languageAndAccent, "en_us");
    EXPECT_EQ(m.setting->asr_typingOutputMode, 2);
    // mKey_functionIndex is given as the text 3 and read as the number 3.
    EXPECT_EQ(m.setting->mKey_functionIndex, 3);

    ASSERT_TRUE(m.devTab);
    ASSERT_EQ(m.devTab->size(), 1u);
    EXPECT_EQ((*m.devTab)[0].tabId, "1");
    EXPECT_EQ((*m.devTab)[0].mark, json::parse(R"(["a", "b"])"));
    ASSERT_TRUE(m.KeyAction);
    EXPECT_EQ((*m.KeyAction)[0].mark, "TypingEnter");
    ASSERT_TRUE(m.identification);
    ASSERT_EQ(m.identification->size(), 2u);
    EXPECT_EQ((*m.identification)[0].pid, "0x0101");
    EXPECT_TRUE((*m.identification)[0].rawdata);
    // The second identification entry has only model, so pid stays empty and rawdata reads false.
    EXPECT_FALSE((*m.identification)[1].pid);
    EXPECT_FALSE((*m.identification)[1].rawdata);

    // The tab list written back has the members it was read with, and only those.
    EXPECT_EQ(
        model::toJson((*m.devTab)[0]),
        json::parse(R"({"tabId": "1", "url": "https://example.invalid/t", "mark": ["a", "b"]})"));
}

TEST(DeviceModels, LetterCaseAloneFillsNothing) {
    // Each member here differs from a real one only in letter case.
    const auto m = model::fromJson<LocalDeviceModel>(json::parse(
        R"({"keyAction": [{"mark": "TypingEnter"}], "devtab": [{"tabId": "1"}], "DisplayName": {"en": "x"},
            "Identification": [{"pid": "1"}], "mkeyShortClick": true})"));
    EXPECT_FALSE(m.KeyAction);
    EXPECT_FALSE(m.devTab);
    EXPECT_FALSE(m.displayName);
    EXPECT_FALSE(m.identification);
    EXPECT_FALSE(m.mKeyShortClick);
}

TEST(DeviceModels, CloudConfigurationMapsItsOwnShapes) {
    const auto doc = json::parse(R"({
        "uiSetting": {"productDesc1": "cloud desc", "customMenu": ["my_device", "mkey_set"],
                      "userManual": "https://example.invalid/manual", "deviceImages": "https://example.invalid/i.zip",
                      "mKeyGoogleEngine": true},
        "userSetting": {"translation_toLanguage": "main", "mKeyLong_function": "16", "translation_dialogMode": true},
        "driverSetting": {"displayName": "Cloud Mouse", "backgroundColor": "#00AA00", "mKeyShortClick": true,
                          "searchEngineFilter": ["a", "b"], "showHiddenTab": true},
        "others": [{"key": "k", "action": "a", "url": "u", "mark": "m"}],
        "uiPages": [{"name": "voice_key", "short_default": "7", "long_default": "23"}],
        "deviceTabs": [{"tabId": "9", "url": "https://example.invalid/index.html"}],
        "identification": [{"vid": "E1A5", "pid": "0200", "rawdata": true}],
        "unknown": {"x": 1}})");
    const auto c = model::fromJson<CloudDeviceModel>(doc);

    ASSERT_TRUE(c.uiSetting);
    EXPECT_EQ(c.uiSetting->productDesc1, "cloud desc");
    // customMenu stays a JSON list here, unlike the text form in device.json.
    EXPECT_EQ(c.uiSetting->customMenu, json::parse(R"(["my_device", "mkey_set"])"));
    EXPECT_EQ(c.uiSetting->userManual, "https://example.invalid/manual");
    EXPECT_EQ(c.uiSetting->deviceImages, "https://example.invalid/i.zip");
    EXPECT_TRUE(c.uiSetting->mKeyGoogleEngine);
    ASSERT_TRUE(c.userSetting);
    EXPECT_EQ(c.userSetting->translation_toLanguage, "main");
    EXPECT_EQ(c.userSetting->mKeyLong_function, "16");
    EXPECT_TRUE(c.userSetting->translation_dialogMode);
    // A member that userSetting lacks stays empty, even though the package form has a setting of
    // that name.
    EXPECT_FALSE(c.userSetting->search_engine);
    ASSERT_TRUE(c.driverSetting);
    EXPECT_EQ(c.driverSetting->displayName, "Cloud Mouse");
    EXPECT_EQ(c.driverSetting->backgroundColor, "#00AA00");
    EXPECT_TRUE(c.driverSetting->mKeyShortClick);
    EXPECT_TRUE(c.driverSetting->showHiddenTab);
    EXPECT_EQ(c.driverSetting->searchEngineFilter, json::parse(R"(["a", "b"])"));
    ASSERT_TRUE(c.others);
    EXPECT_EQ((*c.others)[0].url, "u");
    ASSERT_TRUE(c.uiPages);
    EXPECT_EQ((*c.uiPages)[0].long_default, "23");
    ASSERT_TRUE(c.deviceTabs);
    EXPECT_EQ((*c.deviceTabs)[0].tabId, "9");
    ASSERT_TRUE(c.identification);
    EXPECT_TRUE((*c.identification)[0].rawdata);

    // An empty object fills no section, and deviceTabs stays absent rather than empty.
    EXPECT_FALSE(model::fromJson<CloudDeviceModel>(json::object()).deviceTabs);
}

TEST(DeviceModels, OneFormatsShapeDoesNotFillTheOthersField) {
    // customMenu: text in device.json, list in the cloud; userManual: object vs. text;
    // display name: object in device.json, text under driverSetting in the cloud.
    const auto local = model::fromJson<LocalDeviceModel>(
        json::parse(R"({"customMenu": ["a", "b"], "displayName": "Plain text"})"));
    // A list where device.json expects text leaves customMenu empty instead of being joined.
    EXPECT_FALSE(local.customMenu);
    EXPECT_FALSE(local.displayName);

    const auto cloud = model::fromJson<CloudDeviceModel>(json::parse(
        R"({"uiSetting": {"userManual": {"zh": "https://example.invalid"}},
            "driverSetting": {"displayName": {"cn": "x", "en": "y"}}})"));
    ASSERT_TRUE(cloud.uiSetting);
    // The per-language object that device.json uses for userManual does not fit the cloud's text
    // field.
    EXPECT_FALSE(cloud.uiSetting->userManual);
    ASSERT_TRUE(cloud.driverSetting);
    EXPECT_FALSE(cloud.driverSetting->displayName);
}

TEST(DeviceModels, ElementMapsNameListFieldsOfTheirRoot) {
    // Every key of an element map must be a field name of its root type, and the map must have
    // exactly count entries.
    auto check = [](const auto& map, const std::vector<std::string>& names, size_t count) {
        EXPECT_EQ(map.size(), count);
        for (const auto& [field, type] : map)
            EXPECT_NE(std::find(names.begin(), names.end(), field), names.end()) << field;
    };
    // Three element entries are expected for the package model and four for the cloud one.
    check(LocalDeviceModel::elementTypes(), model::fieldNames<LocalDeviceModel>(), 3);
    check(CloudDeviceModel::elementTypes(), model::fieldNames<CloudDeviceModel>(), 4);
}

}  // namespace
}  // namespace mivora

/*
 * Drives the device and app routes through ApiWorld and checks their replies against what the
 * stores and fake links then hold. The data helper expects code 0 and returns only the data
 * member. Cases cover the settings reply's 45 typed members and their defaults, set keys applied
 * in query order, Base64 search engines, hardware settings that become packets on the link of the
 * connected mode, number formatting under a German locale, product information and cloud images.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <functional>
#include <string>
#include <vector>

#include "core/Coding.h"
#include "home/api/ApiWorld.h"

namespace mivora {
namespace {

using nlohmann::json;
using Packets = std::vector<std::vector<uint8_t>>;

class DeviceRoutesTest : public ::testing::Test {
  protected:
    // A code other than 0 records a failure without stopping, and data is still returned, so later
    // expectations show what came back.
    json data(const std::string& request) {
        const json reply = world.ask(request);
        EXPECT_EQ(reply["code"], 0) << request;
        return reply["data"];
    }
    test::ApiWorld world;
};

TEST_F(DeviceRoutesTest, EveryMemberHasItsTypeWithNothingStored) {
    const json config = data("device/deviceSetting");
    ASSERT_EQ(config.size(), 45u);
    // Four names must be booleans and nineteen integers; every other member must be a string.
    const std::vector<const char*> booleans = {"asr_enablePtt", "typing_enableEnter",
                                               "getword_enable", "translation_dialogMode"};
    const std::vector<const char*> numbers = {
        "asr_enableWpgs",          "asr_typingOutputMode",   "isWin11",
        "key_MidMouse_LongPress",  "mKey_function",          "mKeyShort_function",
        "mKeyLong_function",       "mKey_functionIndex",     "mKey_shortcut_key",
        "mKey_shortcut_modifiers", "record_enableMicTray",   "slider_value",
        "translation_fontSize",    "trKeyLong_funtion",      "trKeyShort_function",
        "voiceKeyLong_function",   "voiceKeyShort_function", "aiKeyLong_function",
        "aiKeyShort_function"};
    size_t strings = 0;
    for (const auto& [name, value] : config.items()) {
        SCOPED_TRACE(name);
        const bool isBool = std::find(booleans.begin(), booleans.end(), name) != booleans.end();
        const bool isNumber = std::find(numbers.begin(), numbers.end(), name) != numbers.end();
        if (isBool) {
            EXPECT_TRUE(value.is_boolean());
        } else if (isNumber) {
            EXPECT_TRUE(value.is_number_integer());
        } else {
            EXPECT_TRUE(value.is_string());
            ++strings;
        }
    }
    // Since the reply has 45 members, strings equals 45 - 4 - 19 = 22 only if all 23 listed names
    // are present.
    EXPECT_EQ(strings, 45u - booleans.size() - numbers.size());
    // The reply names the translation key's long press "funtion"; nothing named "function".
    EXPECT_FALSE(config.contains("trKeyLong_function"));
    // Store defaults stand in for what the user never set.
    EXPECT_EQ(config["asr_enablePtt"], true);
    // The accent default comes from the language manager rather than from a constant.
    EXPECT_EQ(config["asr_languageAndAccent"], world.language.audioLanguage());
    // This default is the engine argument that keys was built with in ApiWorld.
    EXPECT_EQ(config["mKey_searchEngine"], "www.mkey-engine.test");
    EXPECT_EQ(config["key"], "Tovel-Glidex-51720-43976");
    EXPECT_EQ(config["fileLocation"], "");
}

TEST_F(DeviceRoutesTest, SetKeysAreAppliedInOrderAndAnsweredAsTexts) {
    int wordEnable = 0;
    auto token = world.center.addObserver("WordEnableNotification", [&] { ++wordEnable; });
    // The reply echoes every value as a text, while the stores hold typed values, and the word
    // notification fires once.
    json answer = data("device/setDeviceSetting?getword_enable=true&asr_typingOutputMode=1");
    EXPECT_EQ(answer, (json{{"asr_typingOutputMode", "1"}, {"getword_enable", "true"}}));
    EXPECT_TRUE(world.language.transOpen());
    EXPECT_EQ(world.language.outMode(), 1);
    EXPECT_EQ(wordEnable, 1);

    // mKeyShort_function comes after mKey_function and wins.
    data("device/setDeviceSetting?mKeyShort_function=5&mKey_function=3");
    EXPECT_EQ(world.keys.mKeyShort(), 5);

    // The reply's spelling is not a set key.
    const int32_t trLong = world.keys.trKeyLong();
    EXPECT_EQ(data("device/setDeviceSetting?trKeyLong_funtion=9"),
              (json{{"trKeyLong_funtion", "9"}}));
    EXPECT_EQ(world.keys.trKeyLong(), trLong);

    using Check = std::function<bool(test::ApiWorld&)>;
    // Each pair is sent with an unknown key after it. The unknown key is ignored, and the check
    // reads the store the pair should have changed. YES counts as true, and mKey_url is
    // percent-decoded before it is stored.
    const std::vector<std::pair<std::string, Check>> keys = {
        {"asr_languageAndAccent=en_us",
         [](auto& w) { return w.language.audioLanguage() == "en_us"; }},
        {"getword_tranToLanguage=de", [](auto& w) { return w.language.tranToLanguage() == "de"; }},
        {"snapshot_ocrLanguage=ja", [](auto& w) { return w.language.orcFromLanguage() == "ja"; }},
        {"snapshot_tranToLanguage=ko", [](auto& w) { return w.language.orcToLanguage() == "ko"; }},
        {"translation_toLanguage=fr", [](auto& w) { return w.language.audioToLanguage() == "fr"; }},
        {"translation_dialogMode=1", [](auto& w) { return w.language.dialogMode(); }},
        {"asr_enablePtt=false", [](auto& w) { return !w.language.enablePtt(); }},
        {"typing_enableEnter=YES", [](auto& w) { return w.language.typingeEnter(); }},
        {"mKey_url=https%3A%2F%2Fa.test%2F%3Fq%3D1",
         [](auto& w) { return w.keys.openUrl() == "https://a.test/?q=1"; }},
        {"mKeyLong_function=14", [](auto& w) { return w.keys.mKeyLong() == 14; }},
        {"aiKeyLong_function=15", [](auto& w) { return w.keys.aiKeyLong() == 15; }},
        {"aiKeyShort_function=16", [](auto& w) { return w.keys.aiKeyShort() == 16; }},
        {"voiceKeyLong_function=17", [](auto& w) { return w.keys.voiceKeyLong() == 17; }},
        {"voiceKeyShort_function=18", [](auto& w) { return w.keys.voiceKeyShort() == 18; }},
        {"trKeyLong_function=19", [](auto& w) { return w.keys.trKeyLong() == 19; }},
        {"trKeyShort_function=20", [](auto& w) { return w.keys.trKeyShort() == 20; }},
        // More than one "=" in a pair is now stored whole.
        {"mKey_searchEngine=a=b", [](auto& w) { return w.keys.mKey_searchEngine() == "a=b"; }},
    };
    for (const auto& [pair, check] : keys) {
        SCOPED_TRACE(pair);
        data("device/setDeviceSetting?" + pair + "&unknown=1");
        EXPECT_TRUE(check(world));
    }
}

TEST_F(DeviceRoutesTest, SearchEnginesAreDecodedFromBase64) {
    // The Base64 text of an address, sent as a single pair so it is decoded.
    const std::string address = coding::hx_base64EncodeString("https://find.test/?q=");
    data("device/setDeviceSetting?search_engine=" + address);
    EXPECT_EQ(world.language.searchEngine(), "https://find.test/?q=");
    // Base64 of bytes that are not text keeps the stored address.
    data("device/setDeviceSetting?search_engine=%2Fw%3D%3D");
    EXPECT_EQ(world.language.searchEngine(), "https://find.test/?q=");
    // Characters outside the alphabet are skipped, "=" among them.
    data("device/setDeviceSetting?search_engine=aHR0cHM6=Ly9i%0ALnRlc3Q");
    // Dropping the = and the encoded line break joins the two runs into one Base64 text.
    EXPECT_EQ(world.language.searchEngine(), "https://b.test");

    // The M key's engine is decoded only as the single pair of its query.
    data("device/setDeviceSetting?mKey_searchEngine=" +
         coding::hx_base64EncodeString("www.x.test"));
    EXPECT_EQ(world.keys.mKey_searchEngine(), "www.x.test");
    // With another pair before it, the value is stored raw, padding included.
    data("device/setDeviceSetting?a=1&mKey_searchEngine=d3d3LnkudGVzdA==");
    EXPECT_EQ(world.keys.mKey_searchEngine(), "d3d3LnkudGVzdA==");
}

TEST_F(DeviceRoutesTest, HardwareSettingsSendTheirBytesToTheMouse) {
    // Mode 1 sends packets to the usb sink.
    world.connect(1);
    // Besides the echoed enableOpenUrl, the reply reports the device item's state: an empty dpi
    // label, index 0, battery 0 and not Bluetooth.
    json answer = data("device/mouse/setHardwareSetting?enableOpenUrl=true");
    EXPECT_EQ(world.usb.packets, (Packets{{0x0A, 0x03, 0x23, 0x01}}));
    EXPECT_EQ(answer, (json{{"dpi", ""},
                            {"dpiIndex", 0},
                            {"enableLight", -1},
                            {"enableOpenUrl", true},
                            {"battery", 0.0},
                            {"isBlueTooth", 0}}));

    world.usb.packets.clear();
    answer = data("device/mouse/setHardwareSetting?dpi=800");
    // The expected byte is the model's raw DPI number for index 1, so the label 800 maps to index
    // 1.
    const auto raw = static_cast<uint8_t>(world.dpi.getDpiNumWithIndex(1));
    EXPECT_EQ(world.usb.packets, (Packets{{0x0A, 0x03, 0x22, raw}}));
    EXPECT_EQ(answer["dpi"], "800");
    EXPECT_EQ(answer["dpiIndex"], 1);

    // A label the model lacks sends nothing.
    world.usb.packets.clear();
    answer = data("device/mouse/setHardwareSetting?dpi=777");
    EXPECT_TRUE(world.usb.packets.empty());
    EXPECT_EQ(answer["dpi"], "777");
    EXPECT_EQ(answer["dpiIndex"], -1);

    // Over Bluetooth LE the switch goes to that link.
    world.connect(2, 55.5, world.dpi.getDpiNumWithIndex(2));
    answer = data("device/mouse/hardwareSetting");
    EXPECT_EQ(answer["dpi"], "1000");
    EXPECT_EQ(answer["dpiIndex"], 2);
    EXPECT_EQ(answer["battery"], 55.5);
    EXPECT_EQ(answer["isBlueTooth"], 1);
    data("device/mouse/setHardwareSetting?enableOpenUrl=0");
    EXPECT_EQ(world.ble.packets, (Packets{{0x0A, 0x03, 0x23, 0x00}}));
}

TEST_F(DeviceRoutesTest, DeviceValuesAndTextsStayInTheCLocale) {
    // Passing nullptr only queries the locale. The result is copied because a later setlocale call
    // may overwrite the buffer it points to.
    const char* saved = std::setlocale(LC_ALL, nullptr);
    const std::string previous = saved ? saved : "C";
    // If setlocale fails, the locale was never changed, so the skip needs no restore.
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) GTEST_SKIP() << "no German locale here";
    // The battery value keeps two decimals and a point even though the German locale writes a
    // comma.
    EXPECT_EQ(data("device/getBatteryValue"), (json{{"batteryValue", "0.00"}}));
    world.connect(2, 7.5);
    world.session.userToken = "tok";
    EXPECT_EQ(data("device/getBatteryValue"), (json{{"batteryValue", "7.50"}}));
    // The version text joins the version and build strings the world passed in.
    EXPECT_EQ(data("app/appSetting")["version"], "1.2.0 (35)");
    // Numbers in the JSON text keep their point too.
    EXPECT_NE(world.router.getCustomPortContentWith("device/mouse/hardwareSetting")
                  .find("\"battery\":7.5,"),
              std::string::npos);
    // Restores the locale before the remaining checks, which do not depend on it.
    std::setlocale(LC_ALL, previous.c_str());

    // These values come from the device item that connect placed in the session; deviceNum 7
    // appears as model.
    EXPECT_EQ(data("device/serialNum"),
              (json{{"model", 7}, {"serialNum", "SN-1"}, {"firmwareVer", "2.1"}}));
    EXPECT_EQ(data("device/deviceToken"), (json{{"deviceToken", "tok"}}));
    EXPECT_EQ(data("device/getIsFirstOpenedStatus"), (json{{"isFirstOpened", 0}}));
    EXPECT_EQ(data("device/checkDeStatus"), json::object());
}

TEST_F(DeviceRoutesTest, ProductInformation) {
    // With nothing stored the flag reads true, and storing true under the key turns the reply to
    // false.
    EXPECT_TRUE(data("device/productInfo")["isFirstOpened"].get<bool>());
    world.defaults.setObject(true, "isFirstOpened");
    const json info = data("device/productInfo");
    EXPECT_FALSE(info["isFirstOpened"].get<bool>());
    EXPECT_EQ(info["appName"], "MivoraAI");
    EXPECT_EQ(info["backgroundColor"], info["aiThemeColor"]);
    EXPECT_TRUE(info["buttons"].is_array());

    // Every v2 member is an empty text until the session's deviceConfig holds it.
    EXPECT_EQ(data("device/productInfo/v2"), (json{{"uiSetting", ""},
                                                   {"userSetting", ""},
                                                   {"driverSetting", ""},
                                                   {"others", ""},
                                                   {"uiPages", ""},
                                                   {"isFirstOpened", false}}));
    // Members present in deviceConfig pass through unchanged, arrays included; absent ones stay
    // empty texts.
    world.session.deviceConfig = {{"uiSetting", {{"a", 1}}}, {"others", json::array()}};
    const json v2 = data("device/productInfo/v2");
    EXPECT_EQ(v2["uiSetting"], (json{{"a", 1}}));
    EXPECT_EQ(v2["others"], json::array());
    EXPECT_EQ(v2["uiPages"], "");
}

TEST_F(DeviceRoutesTest, ImagesComeFromTheCloudFolderWhenItHasAny) {
    // With no cloud images, the image array is empty.
    EXPECT_EQ(data("device/getImage?x=1"), (json{{"imageArray", json::array()}}));
    world.cloudImages = {"a.png", "b.png"};
    world.cloudImageCodes = {{"a.png", "QUFB"}};
    // Names are split on commas, and a name with no code is left out.
    EXPECT_EQ(data("device/getImage?imageListName=a.png,missing.png"),
              (json{{"imageArray", {{{"imageName", "a.png"}, {"imageData", "QUFB"}}}}}));
    // The list joins the cloud names with commas.
    EXPECT_EQ(data("device/getImageList")["imageListName"], "a.png,b.png");
}

}  // namespace
}  // namespace mivora

/*
 * Exercises DeviceConfigManger against profile folders that the ProfileFixture writes under
 * tree(), where each folder holds a device.json and its image files and a model number picks which
 * folders load. The Store tests cover folder matching, load order, rejection of malformed or
 * escaping input, and the base64 image text. The Answers fixture loads one full package and then
 * swaps cloud configurations into session.deviceModel to show which source answers each getter.
 * The key default tests trace the order buttons list, then setting, then built-in table, and check
 * that reading defaults leaves stored user choices untouched.
 */
#include <glib.h>
#include <gtest/gtest.h>

#include "ProfileFixture.h"
#include "profiles/DeviceConfigManger.h"

namespace mivora {
namespace {

using nlohmann::json;
using Store = test::ProfileFixture;

// Model 5 matches 05.Five but not 5.Short, so the number is compared after padding to two digits.
// Model 50 gets no package even though 050.Long exists. Model 12 matches a folder with no dot at
// all, and 120.Other is never taken for 12. Model 262 is found one level down inside group, and
// models 7 and 0 match nothing.
TEST_F(Store, ChoosesTheFolderWhoseNameUpToTheFirstDotIsTheZeroPaddedModelNumber) {
    writeProfile("05.Five", {{"device", "five"}});
    writeProfile("5.Short", {{"device", "short"}});
    writeProfile("050.Long", {{"device", "long"}});
    writeProfile("12", {{"device", "twelve"}});
    writeProfile("group/262.Deep", {{"device", "deep"}});
    writeProfile("120.Other", {{"device", "other"}});

    const struct {
        int64_t model;
        const char* device;  // nullptr: no package
    } cases[] = {{5, "five"},   {50, nullptr}, {12, "twelve"},
                 {262, "deep"}, {7, nullptr},  {0, nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.model);
        // Each case gets a new manager because isLocalFile stays true once any package has loaded
        // in a manager (see the model 6 test), and that would hide the misses.
        DeviceConfigManger fresh(session, defaults, home.root());
        setModel(c.model);
        fresh.listFilesAndDirectoriesAt(tree());
        EXPECT_EQ(fresh.isLocalFile(), c.device != nullptr);
        if (c.device) {
            ASSERT_TRUE(fresh.localModel());
            EXPECT_EQ(fresh.localModel()->device, c.device);
            // The raw document and the typed model are both expected to hold the matched folder's
            // values.
            EXPECT_EQ(fresh.jsonDic()["device"], c.device);
        } else {
            EXPECT_FALSE(fresh.localModel());
            // With no match the raw document is null, not an empty object.
            EXPECT_TRUE(fresh.jsonDic().is_null());
        }
    }
}

TEST_F(Store, TwoMatchingFoldersLoadInNameOrderAndImagesKeepTheLastValueSet) {
    // Written in reverse so that creation order is not name order.
    writeProfile("08.B", {{"device", "B"}, {"productImage", "b.png"}});
    writeImage("08.B/b.png", 200);
    writeProfile("08.A", {{"device", "A"}, {"productImage", "a.png"}, {"brandImage", "brand.png"}});
    writeImage("08.A/a.png", 100);
    writeImage("08.A/brand.png", 50);

    // Both folders match model 8, and B loads after A. B's device and productImage replace A's,
    // while A's brandImage survives because B never sets one. imageNames reports only b.png, the
    // file of the last package loaded.
    load(8);
    ASSERT_TRUE(store.localModel());
    EXPECT_EQ(store.localModel()->device, "B");
    EXPECT_EQ(store.getDeviceImageBase64Str(), imageText("08.B/b.png"));
    EXPECT_EQ(store.getDeviceBrandImageBase64Str(), imageText("08.A/brand.png"));
    EXPECT_EQ(store.imageNames(), std::vector<std::string>{"b.png"});
}

// 09.Zbroken sorts after 09.Good and is cut off before its closing brace, so it loads second and
// fails. The expectations below show that this failure drops 09.Good's values too, instead of
// keeping what was read so far.
TEST_F(Store, ABrokenProfileLeavesTheDefaultsNotHalfAPackage) {
    writeProfile("09.Good", {{"device", "good"}, {"productImage", "d.png"}, {"customMenu", "a,b"}});
    writeImage("09.Good/d.png", 10);
    writeText("09.Zbroken/device.json", R"({"device": "broken", "productImage": "d.png")");
    writeImage("09.Zbroken/d.png", 20);
    // A top-level array parses but is still rejected as a profile.
    writeText("10.Array/device.json", R"([{"device": "not an object"}])");
    writeImage("10.Array/d.png", 30);
    // Nesting deep enough to overflow the stack of anything that recurses over it.
    writeText("11.Deep/device.json", std::string(200 * 1024, '['));
    // Unlike 11.Deep, this document is an object with a usable productImage; only its x member
    // nests 50000 levels deep. The expected defaults show the whole file is rejected, not just
    // that member.
    std::string deep = R"({"productImage": "d.png", "x": )";
    for (int i = 0; i < 50000; ++i) deep += "[";
    for (int i = 0; i < 50000; ++i) deep += "]";
    writeText("12.DeepMember/device.json", deep + "}");
    writeImage("12.DeepMember/d.png", 40);

    for (int64_t model : {9, 10, 11, 12}) {
        SCOPED_TRACE(model);
        load(model);
        EXPECT_FALSE(store.localModel());
        EXPECT_TRUE(store.jsonDic().is_null());
        EXPECT_EQ(store.getDeviceImageBase64Str(), "");
        EXPECT_TRUE(store.imageNames().empty());
        // FF8D1A is the theme colour name these tests expect when nothing sets a background
        // colour.
        EXPECT_EQ(store.getCustomMenu(), DeviceConfigManger::kDefaultCustomMenu);
        EXPECT_EQ(store.getThemeColorName(), "FF8D1A");
    }
}

TEST_F(Store, AModelWithoutAPackageGetsTheDefaultsNotThePreviousModelsPackage) {
    writeProfile("05.Five", {{"device", "five"},
                             {"productImage", "device.png"},
                             {"titleImage", "title.png"},
                             {"customMenu", "my_device"},
                             {"backgroundColor", "123456"},
                             {"buttons", {{{"name", "voice_key"}, {"long_default", 23}}}}});
    writeImage("05.Five/device.png", 1);
    writeImage("05.Five/title.png", 2);

    load(5);
    EXPECT_NE(store.getDeviceImageBase64Str(), "");
    EXPECT_EQ(store.getKeyDefaultNum("voice_key", true), 23);

    // Model 6 has no folder, so every getter below falls back to defaults instead of keeping model
    // 5's values.
    load(6);
    EXPECT_TRUE(store.isLocalFile());  // some package was loaded in this run
    EXPECT_FALSE(store.localModel());
    EXPECT_EQ(store.getDeviceImageBase64Str(), "");
    EXPECT_FALSE(store.getTitleImage());
    EXPECT_EQ(store.getCustomMenu(), DeviceConfigManger::kDefaultCustomMenu);
    EXPECT_EQ(store.getThemeColorName(), "FF8D1A");
    // The voice_key long default drops from the package's 23 to 7 from the built-in table.
    EXPECT_EQ(store.getKeyDefaultNum("voice_key", true), 7);
    EXPECT_TRUE(store.imageNames().empty());
}

// missing.png names no file, and notes.png holds text rather than an image, so both give no image
// text. imageNames still lists notes.png next to tab.png but leaves out missing.png.
TEST_F(Store, AnImageMemberNamingAMissingOrUnreadableFileGivesNoText) {
    writeProfile(
        "11",
        {{"productImage", "missing.png"}, {"titleImage", "notes.png"}, {"tabImage", "tab.png"}});
    writeText("11/notes.png", "not an image");
    writeImage("11/tab.png", 3);
    load(11);
    EXPECT_EQ(store.getDeviceImageBase64Str(), "");
    EXPECT_FALSE(store.getTitleImage());
    EXPECT_EQ(store.getTabImageBase64Str(), imageText("11/tab.png"));
    EXPECT_EQ(store.imageNames(), (std::vector<std::string>{"notes.png", "tab.png"}));
}

// Image members may only name files inside their package; anything else reads as no image.
TEST_F(Store, ImageNamesThatLeaveThePackageGiveNoText) {
    writeImage("13.Pkg/d.png", 1);
    writeImage("13.Pkg/sub/s.png", 2);
    writeImage("99.Other/private.png", 3);
    writePng(home.root() / "private.png", 4, 3, 5);
    // link.png lies inside the package but points at a file outside the tree; the cases below
    // expect it to give no image.
    std::filesystem::create_symlink(home.root() / "private.png", tree() / "13.Pkg" / "link.png");
    const struct {
        std::string name;
        const char* expected;  // file under the tree, or nullptr for no image
    } cases[] = {
        {"d.png", "13.Pkg/d.png"},
        {"sub/s.png", "13.Pkg/sub/s.png"},
        {"./d.png", "13.Pkg/d.png"},
        {"../99.Other/private.png", nullptr},
        {"../../../private.png", nullptr},
        {"sub/../d.png", nullptr},
        {(home.root() / "private.png").string(), nullptr},
        {"link.png", nullptr},
        {"", nullptr},
        {".", nullptr},
    };
    // ./d.png is accepted, yet sub/../d.png is refused even though it resolves back to the
    // package's own d.png. Absolute paths, the empty name and a bare dot also give nothing.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The same device.json is rewritten on every round and model 13 is loaded again, so each
        // case sees only its own name.
        writeProfile("13.Pkg", {{"productImage", c.name}});
        load(13);
        EXPECT_EQ(store.getDeviceImageBase64Str(), c.expected ? imageText(c.expected) : "");
    }
}

TEST_F(Store, ImageTextIsBase64OfTheReencodedPngIn64CharacterLines) {
    const auto file = home.root() / "img" / "picture.png";
    writePng(file, 40, 30);
    // The static reader takes any path, here a file outside every package.
    const auto text = DeviceConfigManger::getTheImagAccordingToThePath(file);
    ASSERT_TRUE(text);

    std::string flat;
    size_t at = 0, lines = 0;
    // Splits the text on CRLF and rejoins the pieces into one base64 string. Every line except the
    // last must be exactly 64 characters, and the last must be 1 to 64.
    while (true) {
        const size_t end = text->find("\r\n", at);
        const std::string line =
            text->substr(at, end == std::string::npos ? std::string::npos : end - at);
        ++lines;
        flat += line;
        if (end == std::string::npos) {
            EXPECT_GT(line.size(), 0u);
            EXPECT_LE(line.size(), 64u);
            break;
        }
        EXPECT_EQ(line.size(), 64u);
        at = end + 2;
    }
    // More than two lines shows that wrapping happens before the middle lines too, not only before
    // the last one.
    EXPECT_GT(lines, 2u);
    EXPECT_EQ(text->find('\n', 0), text->find("\r\n") + 1);  // no bare line feeds

    gsize size = 0;
    // g_base64_decode allocates the bytes, which are freed with g_free once they are written to
    // copy.png.
    guchar* png = g_base64_decode(flat.c_str(), &size);
    ASSERT_GT(size, 8u);
    // The decoded bytes start with the eight-byte PNG signature.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(png), 8), "\x89PNG\r\n\x1a\n");
    const auto copy = home.root() / "img" / "copy.png";
    {
        std::ofstream(copy, std::ios::binary)
            .write(reinterpret_cast<char*>(png), static_cast<std::streamsize>(size));
    }
    g_free(png);
    // Both files are decoded and their pixel bytes compared, so re-encoding has to keep the
    // picture exactly, not just its 40 by 30 size.
    GdkPixbuf* a = gdk_pixbuf_new_from_file(file.c_str(), nullptr);
    GdkPixbuf* b = gdk_pixbuf_new_from_file(copy.c_str(), nullptr);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(gdk_pixbuf_get_width(b), 40);
    EXPECT_EQ(gdk_pixbuf_get_height(b), 30);
    EXPECT_EQ(g_bytes_equal(gdk_pixbuf_read_pixel_bytes(a), gdk_pixbuf_read_pixel_bytes(b)), TRUE);
    g_object_unref(a);
    g_object_unref(b);

    // A path with no file gives an empty optional rather than an empty string.
    EXPECT_FALSE(
        DeviceConfigManger::getTheImagAccordingToThePath(home.root() / "img" / "none.png"));
}

// Only folders directly under the root are read, in name order, so 01.One comes before 02.Two even
// though it was written later. Only 02.Two's object that has a pid is kept. Values are kept as
// written, so 0xE1A5 and E1A5 both stand. The broken and over-deep files, the folder without
// device.json, its nested 05.Nested and the loose root file add nothing.
TEST_F(Store, LaunchScanCollectsIdentificationsWithPidFromFirstLevelFoldersInNameOrder) {
    writeProfile("02.Two", {{"identification",
                             {{{"vid", "E1A5"}, {"pid", "0202"}, {"rawdata", true}},
                              {{"vid", "E1A5"}, {"name", "no pid"}},
                              "not an entry"}}});
    writeProfile("01.One", {{"identification", {{{"vid", "0xE1A5"}, {"pid", "0x0101"}}}}});
    writeText("03.Broken/device.json", "{");
    writeText("03.Deep/device.json", std::string(200 * 1024, '['));
    writeText("04.NoProfile/readme.txt", "x");
    writeProfile("04.NoProfile/05.Nested", {{"identification", {{{"vid", "1"}, {"pid", "2"}}}}});
    writeText("loose.json", "{}");

    store.getAllDeviceConfigDatas(tree());
    EXPECT_EQ(store.pidList(),
              (std::vector<json>{{{"vid", "0xE1A5"}, {"pid", "0x0101"}},
                                 {{"vid", "E1A5"}, {"pid", "0202"}, {"rawdata", true}}}));

    // Scanning a folder that does not exist leaves the earlier two entries in place.
    store.getAllDeviceConfigDatas(home.root() / "no such folder");
    EXPECT_EQ(store.pidList().size(), 2u);
}

// ---- answers and their precedence ---------------------------------------------------------

class Answers : public test::ProfileFixture {
  protected:
    void SetUp() override {
        // The package carries a backgroundColor with a stray second #, and a userManual and
        // displayName keyed by language, so the getters' normalising and member picking can be
        // seen.
        writeProfile("05.Pkg", json::parse(R"({
            "productDesc1": "package desc", "userManual": {"zh": "https://example.invalid/zh"},
            "mKeyGoogleEngine": true, "mKeyShortClick": true, "customMenu": "pkg_menu",
            "settingMenu": "settings", "displayName": {"cn": "c", "en": "Package Mouse"},
            "backgroundColor": "#AB#CDEF", "titleText": "Pkg", "titleTextColor": "#112233",
            "productImage": "device.png", "brandImage": "brand.png", "serviceImage": "service.png",
            "tabImage": "tab.png", "titleImage": "title.png",
            "KeyAction": [{"mark": "AI TypingEnter"}, {"mark": "x"}],
            "setting": {"asr_languageAndAccent": "en_us", "translation_toLanguage": "main",
                        "getword_tranToLanguage": "de", "search_engine": "https://search.example.invalid/?q=",
                        "mKeyLong_function": 16},
            "buttons": [{"name": "voice_key", "long_default": "23", "short_default": 7}],
            "devTab": [{"tabId": "p1", "url": "https://example.invalid/index.html"}]})"));
        for (const char* name : {"device", "brand", "service", "tab", "title"})
            writeImage(std::string("05.Pkg/") + name + ".png", name[0]);
        load(5);
        // The lookup is installed after load(5). It records each name it is asked for and answers
        // with a cloud: prefix, so cloud-sourced image text can be told apart from package text.
        store.setImageCodeLookup([this](const std::string& name) {
            asked.push_back(name);
            return "cloud:" + name;
        });
    }
    // Builds a CloudDeviceModel from JSON and holds it in the session, where the getters prefer it
    // over the package.
    void holdCloud(const char* text) {
        session.deviceModel = std::make_shared<CloudDeviceModel>(
            model::fromJson<CloudDeviceModel>(json::parse(text)));
    }
    // Image names passed to the lookup, in call order.
    std::vector<std::string> asked;
};

TEST_F(Answers, PackageAnswersWhenNoCloudConfigurationIsHeld) {
    EXPECT_EQ(store.getDeviceDesc(), "package desc");
    // userManual answers with the package's zh member.
    EXPECT_EQ(store.getUserManualUrl(), "https://example.invalid/zh");
    EXPECT_TRUE(store.mKeyGoogleEngine());
    EXPECT_TRUE(store.isKeyShortClick());
    EXPECT_EQ(store.getCustomMenu(), "pkg_menu");
    EXPECT_EQ(store.getSettingMenu(), "settings");
    // displayName answers with the en member.
    EXPECT_EQ(store.getDisplayName(), "Package Mouse");
    EXPECT_TRUE(store.isTyEnter());
    // Every # is stripped: #AB#CDEF becomes ABCDEF.
    EXPECT_EQ(store.getThemeColorName(), "ABCDEF");
    EXPECT_EQ(store.getTitleName(), "Pkg");
    // The package title colour keeps its #, unlike the cloud one in the next test.
    EXPECT_EQ(store.getTitleColor(), "#112233");
    EXPECT_EQ(store.getDeviceImageBase64Str(), imageText("05.Pkg/device.png"));
    EXPECT_EQ(store.getServiceImageBase64Str(), imageText("05.Pkg/service.png"));
    EXPECT_EQ(store.getTabImageBase64Str(), imageText("05.Pkg/tab.png"));
    EXPECT_EQ(store.getTitleImage(), imageText("05.Pkg/title.png"));
    // With no cloud configuration held, the lookup is never consulted.
    EXPECT_TRUE(asked.empty());
    // The package's tab list is handed on unfiltered.
    EXPECT_EQ(store.getDeviceTabs(),
              json::parse(R"([{"tabId": "p1", "url": "https://example.invalid/index.html"}])"));

    // The package omits snapshot_tranToLanguage and mKeyShort_function, so they come back as en
    // and 9. A name the store does not know gives nullopt.
    const std::pair<const char*, std::optional<std::string>> settings[] = {
        {"asr_languageAndAccent", "en_us"},
        {"translation_toLanguage", "main"},  // only the cloud's "main" means Chinese
        {"getword_tranToLanguage", "de"},
        {"snapshot_tranToLanguage", "en"},
        {"search_engine", "https://search.example.invalid/?q="},
        {"mKeyLong_function", "16"},
        {"mKeyShort_function", "9"},
        {"unknown_setting", std::nullopt},
    };
    for (const auto& [name, expected] : settings)
        EXPECT_EQ(store.getDeviceSetting(name), expected) << name;
}

TEST_F(Answers, AHeldCloudConfigurationIsNeverMixedWithThePackage) {
    holdCloud(R"({
        "uiSetting": {"productDesc1": "cloud desc", "userManual": "https://example.invalid/cloud",
                      "customMenu": ["a", "b", "c"], "mKeyGoogleEngine": false},
        "userSetting": {"translation_toLanguage": "main", "snapshot_tranToLanguage": "main",
                        "getword_tranToLanguage": "fr", "mKeyLong_function": "19"},
        "driverSetting": {"displayName": "Cloud Mouse", "backgroundColor": "#0A0B0C", "mKeyShortClick": false,
                          "titleText": "", "titleTextColor": "#44#55"},
        "deviceTabs": [{"tabId": "c1", "url": "https://example.invalid/a"},
                       {"tabId": "c2", "url": "https://example.invalid/x/index.html?y=1"},
                       {"tabId": "c3", "mark": ["m"]}]})");

    EXPECT_EQ(store.getDeviceDesc(), "cloud desc");
    EXPECT_EQ(store.getUserManualUrl(), "https://example.invalid/cloud");
    // The cloud's list is joined with commas into text.
    EXPECT_EQ(store.getCustomMenu(), "a,b,c");
    EXPECT_FALSE(store.mKeyGoogleEngine());
    EXPECT_FALSE(store.isKeyShortClick());
    EXPECT_EQ(store.getDisplayName(), "Cloud Mouse");
    EXPECT_EQ(store.getThemeColorName(), "0A0B0C");
    // An empty cloud titleText falls back to the default title, not to the package's Pkg.
    EXPECT_EQ(store.getTitleName(), "Tovel");
    // #44#55 loses both # signs, unlike the package's colour.
    EXPECT_EQ(store.getTitleColor(), "4455");
    EXPECT_EQ(store.getDeviceImageBase64Str(), "cloud:device.png");
    EXPECT_EQ(store.getServiceImageBase64Str(), "cloud:service.png");
    EXPECT_EQ(store.getTabImageBase64Str(), "cloud:tab.png");
    // Each cloud image goes through the lookup once, in the order asked. The brand and title
    // images are never sent to it.
    EXPECT_EQ(asked, (std::vector<std::string>{"device.png", "service.png", "tab.png"}));
    // c2, whose url names an index.html page with a query, is dropped; c1 and c3 pass through.
    EXPECT_EQ(store.getDeviceTabs(),
              json::parse(R"([{"tabId": "c1", "url": "https://example.invalid/a"},
                                                      {"tabId": "c3", "mark": ["m"]}])"));

    // Answered from the package whatever the cloud holds.
    EXPECT_EQ(store.getDeviceBrandImageBase64Str(), imageText("05.Pkg/brand.png"));
    EXPECT_EQ(store.getTitleImage(), imageText("05.Pkg/title.png"));
    EXPECT_EQ(store.getSettingMenu(), "settings");
    EXPECT_TRUE(store.isTyEnter());
    EXPECT_EQ(store.getButtonsConfigs().size(), 1u);

    // A cloud main becomes zh for both translation targets.
    EXPECT_EQ(store.getDeviceSetting("translation_toLanguage"), "zh");
    EXPECT_EQ(store.getDeviceSetting("snapshot_tranToLanguage"), "zh");
    EXPECT_EQ(store.getDeviceSetting("getword_tranToLanguage"), "fr");
    EXPECT_EQ(store.getDeviceSetting("asr_languageAndAccent"), "main");  // not the package's en_us
    // The cloud's 19 replaces the package's 16.
    EXPECT_EQ(store.getDeviceSetting("mKeyLong_function"), "19");
    // The cloud lacks mKeyShort_function, so it takes the default 9.
    EXPECT_EQ(store.getDeviceSetting("mKeyShort_function"), "9");
}

TEST_F(Answers, MembersTheCloudLacksGetTheDefaultsNotThePackage) {
    holdCloud(R"({"uiSetting": {"customMenu": []}, "driverSetting": {"backgroundColor": ""}})");
    EXPECT_EQ(store.getDeviceDesc(), "");
    EXPECT_EQ(store.getUserManualUrl(), "");
    // An empty cloud list gives empty text, whereas an absent customMenu (the {} case below) gives
    // kDefaultCustomMenu. An empty backgroundColor and a missing one split the same way.
    EXPECT_EQ(store.getCustomMenu(), "");
    EXPECT_EQ(store.getDisplayName(), "");
    EXPECT_EQ(store.getThemeColorName(), "");
    EXPECT_EQ(store.getTitleColor(), "FF8D1A");
    EXPECT_FALSE(store.isKeyShortClick());
    EXPECT_FALSE(store.mKeyGoogleEngine());
    // Without a cloud translation_toLanguage the default en is used, not the package's main.
    EXPECT_EQ(store.getDeviceSetting("translation_toLanguage"), "en");
    EXPECT_EQ(store.getDeviceSetting("asr_languageAndAccent"), "main");
    // Without its own tab list the cloud leaves the tabs to the package.
    EXPECT_EQ(store.getDeviceTabs().size(), 1u);

    holdCloud("{}");
    EXPECT_EQ(store.getCustomMenu(), DeviceConfigManger::kDefaultCustomMenu);
    EXPECT_EQ(store.getThemeColorName(), "FF8D1A");
    // With no lookup installed, cloud image text is empty.
    store.setImageCodeLookup(nullptr);
    EXPECT_EQ(store.getDeviceImageBase64Str(), "");
}

TEST_F(Answers, StudioModelsHaveTheirOwnThemeColourWhateverTheProfileSays) {
    for (int64_t model : {30, 78, 262}) {
        setModel(model);
        // Models 30, 78 and 262 name 0861D4 whatever the package says.
        EXPECT_EQ(store.getThemeColorName(), "0861D4") << model;
    }
    // getThemeColor splits the name into channels over 255: 08, 61 and D4 are 8, 97 and 212, with
    // alpha 1.
    EXPECT_EQ(store.getThemeColor(), (Color{8 / 255.0, 97 / 255.0, 212 / 255.0, 1}));
    holdCloud(R"({"driverSetting": {"backgroundColor": "#123456"}})");
    // The studio colour also wins over a held cloud colour.
    EXPECT_EQ(store.getThemeColorName(), "0861D4");
    // Model 31 is not among the studio models.
    setModel(31);
    // A model change drops the cloud configuration: the package answers until the new model
    // holds its own.
    EXPECT_EQ(store.getThemeColorName(), "ABCDEF");
    holdCloud(R"({"driverSetting": {"backgroundColor": "#123456"}})");
    EXPECT_EQ(store.getThemeColorName(), "123456");
}

// ---- key defaults -------------------------------------------------------------------------

TEST_F(Store, KeyDefaultsFollowTheButtonsListThenTheSettingThenTheTable) {
    // 01 has no buttons list, so m_key takes its setting values 16 and 19; a number is accepted as
    // well as text.
    writeProfile("01.NoButtons",
                 {{"setting", {{"mKeyLong_function", "16"}, {"mKeyShort_function", 19}}}});
    // 02's buttons list holds only voice_key, beside a setting that would give m_key 16.
    writeProfile("02.VoiceOnly", {{"setting", {{"mKeyLong_function", "16"}}},
                                  {"buttons", {{{"name", "voice_key"}, {"long_default", 23}}}}});
    // 03 lists ai_key twice, and the second entry wins whole, so its missing short_default gives 0
    // instead of the first entry's 2. translate_key's x gives 0 and 9.0 gives 9.
    writeProfile("03.Twice",
                 {{"buttons",
                   {{{"name", "ai_key"}, {"long_default", 1}, {"short_default", 2}},
                    {{"name", "ai_key"}, {"long_default", "17"}},
                    {{"name", "translate_key"}, {"long_default", "x"}, {"short_default", 9.0}}}}});

    const struct {
        int64_t model;
        const char* key;
        bool isLong;
        int64_t expected;
    } cases[] = {
        {1, "m_key", true, 16},        {1, "m_key", false, 19},
        {1, "voice_key", true, 7},     {1, "voice_key", false, 7},
        {1, "ai_key", true, 7},        {1, "ai_key", false, 21},
        {1, "translate_key", true, 8}, {1, "translate_key", false, -1},
        {1, "other_key", true, -1},    {2, "voice_key", true, 23},
        {2, "voice_key", false, 0},    {2, "m_key", true, 7},
        {2, "m_key", false, 9},        {2, "ai_key", false, 21},
        {3, "ai_key", true, 17},       {3, "ai_key", false, 0},
        {3, "translate_key", true, 0}, {3, "translate_key", false, 9},
        {4, "m_key", true, 7},         {4, "m_key", false, 9},
    };
    // Model 2 shows the order. Once a buttons list exists, the setting's 16 is ignored and m_key
    // gets 7 from the table. A listed key without a value gives 0, as voice_key short does. An
    // unlisted key still uses the table, so ai_key short is 21. Model 4 has no folder and gets the
    // table alone, and -1 marks a key or press with no table entry.
    for (const auto& c : cases) {
        load(c.model);
        EXPECT_EQ(store.getKeyDefaultNum(c.key, c.isLong), c.expected)
            << "model " << c.model << " " << c.key << (c.isLong ? " long" : " short");
    }
    load(3);
    // getAiKeyDefaultNum answers the same as getKeyDefaultNum with ai_key.
    EXPECT_EQ(store.getAiKeyDefaultNum(true), 17);
    EXPECT_EQ(store.getAiKeyDefaultNum(false), 0);
}

TEST_F(Store, ReadingAKeyDefaultKeepsTheUsersStoredChoices) {
    // Choices the user stored under these keys must survive reading the defaults.
    defaults.setObject(23, "VoiceKeyLongIndexKey");
    defaults.setObject(9, "AiKeyShortIndexKey");
    for (int64_t model : {1, 4}) {  // a package without buttons, and none at all
        // Rewritten each round; model 4 matches no folder.
        writeProfile("01", json::object());
        load(model);
        for (const char* key : {"voice_key", "ai_key"})
            for (bool isLong : {true, false}) store.getKeyDefaultNum(key, isLong);
    }
    // A second UserDefaults over the same config folder has to see the stored values unchanged.
    UserDefaults reread("standard", home.root() / "config");
    EXPECT_EQ(reread.integerForKey("VoiceKeyLongIndexKey"), 23);
    EXPECT_EQ(reread.integerForKey("AiKeyShortIndexKey"), 9);
}

}  // namespace
}  // namespace mivora

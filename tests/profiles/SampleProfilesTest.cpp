/*
 * Runs the store against the profiles that ship in the application's resources folder, not against
 * a temp tree. The first test loads each listed model in turn by putting a mouse item with that
 * number into the session and rescanning. It then checks what the store reports for that profile:
 * name, theme, click mode, buttons, key defaults, images and descriptions. Afterwards it gathers
 * every config and checks the order and rawdata flags of the pid list. The second test parses each
 * shipped device.json directly and checks that its language settings are values from the matching
 * list in google_language.json.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <set>
#include <map>
#include <fstream>

#include "core/HXUserInfoData.h"
#include "core/storage/Paths.h"
#include "core/storage/UserDefaults.h"
#include "profiles/DeviceConfigManger.h"
#include "support/TempHome.h"

namespace mivora {
namespace {

// What the store answers for every profile that ships with the application.
TEST(SampleProfiles, EveryShippedProfileLoadsAndAnswers) {
    // The temp home keeps user defaults away from the real config, while profiles are read from
    // Paths::resources.
    test::TempHome home;
    UserDefaults defaults("standard", home.root() / "config");
    HXUserInfoData session;
    DeviceConfigManger store(session, defaults, Paths::resources());
    ASSERT_TRUE(std::filesystem::is_directory(store.deviceConfigsFolder()));

    const struct {
        int64_t model;
        const char* name;
        const char* theme;
        bool shortClick;
        size_t buttons;
        // Expected getKeyDefaultNum results: the long or short press of the named key, as the
        // store returns them.
        int64_t voiceLong, aiShort, mLong, mShort, translateShort;
        bool tyEnter, titleImage;
        size_t images;
    } profiles[] = {
        {5, "Mivora M5", "3C8DDE", false, 0, 7, 21, 16, 9, -1, true, true, 5},
        {7, "Mivora Lite", "FF8D1A", false, 0, 7, 21, 7, 9, -1, false, false, 1},
        {12, "Mivora M12", "E67828", false, 4, 23, 21, 19, 16, 9, false, true, 10},
        {21, "Mivora Go", "22B573", true, 2, 7, 0, 16, 19, -1, true, true, 5},
        {30, "Mivora Studio", "0861D4", false, 0, 7, 21, 8, 21, -1, false, false, 4},
        {262, "Mivora Pro", "0861D4", false, 4, 7, 21, 7, 9, 9, true, true, 5},
    };
    for (const auto& p : profiles) {
        SCOPED_TRACE(p.model);
        auto item = std::make_shared<HXMouseInfoItem>();
        item->deviceNum = p.model;
        item->sn = "SN";
        session.setMouseInfoItem(item);
        // The store rescans after each session change so that it answers for the model just set.
        store.listFilesAndDirectoriesAt(store.deviceConfigsFolder());

        // Every later check reads the matched profile, so a miss stops this row.
        ASSERT_TRUE(store.localModel());
        EXPECT_EQ(store.getDisplayName(), p.name);
        EXPECT_EQ(store.getThemeColorName(), p.theme);
        EXPECT_EQ(store.isKeyShortClick(), p.shortClick);
        EXPECT_EQ(store.getButtonsConfigs().size(), p.buttons);
        EXPECT_EQ(store.getKeyDefaultNum("voice_key", true), p.voiceLong);
        EXPECT_EQ(store.getKeyDefaultNum("ai_key", false), p.aiShort);
        EXPECT_EQ(store.getKeyDefaultNum("m_key", true), p.mLong);
        EXPECT_EQ(store.getKeyDefaultNum("m_key", false), p.mShort);
        EXPECT_EQ(store.getKeyDefaultNum("translate_key", false), p.translateShort);
        EXPECT_EQ(store.isTyEnter(), p.tyEnter);
        EXPECT_EQ(store.getTitleImage().has_value(), p.titleImage);
        EXPECT_EQ(store.imageNames().size(), p.images);
        EXPECT_NE(store.getDeviceImageBase64Str(), "");
        EXPECT_NE(store.getDeviceDesc(), "");
        ASSERT_TRUE(store.getDeviceSetting("search_engine"));
    }

    store.getAllDeviceConfigDatas(store.deviceConfigsFolder());
    std::vector<std::pair<std::string, bool>> pids;
    for (const auto& entry : store.pidList())
        pids.emplace_back(entry["pid"], entry.value("rawdata", false));
    // The expected list is compared in order, so it pins the order in which the store lists
    // entries.
    EXPECT_EQ(pids, (std::vector<std::pair<std::string, bool>>{{"0x0105", false},
                                                               {"0107", false},
                                                               {"0x0112", true},
                                                               {"0x0121", false},
                                                               {"0x0122", false},
                                                               {"0x0262", true},
                                                               {"0x0130", false}}));
}

// A profile's language settings name values of the lists the settings page offers; any other
// value shows no choice there and goes out in the requests as it stands.
TEST(SampleProfiles, LanguageSettingsAreValuesOfTheirLists) {
    namespace fs = std::filesystem;
    const fs::path resources = Paths::resources();
    const auto lists = nlohmann::json::parse(std::ifstream(resources / "google_language.json"));
    // Maps each setting name to the list that holds its allowed values. Both translation targets
    // share transToLanguage.
    const std::map<std::string, std::string> listOf = {
        {"asr_languageAndAccent", "asrLanguages"},
        {"getword_tranToLanguage", "transToLanguage"},
        {"snapshot_tranToLanguage", "transToLanguage"},
    };
    size_t checked = 0;
    for (const auto& folder : fs::directory_iterator(resources / "DeviceConfigs")) {
        const fs::path file = folder.path() / "device.json";
        // Folders without a device.json are skipped.
        if (!fs::exists(file)) continue;
        SCOPED_TRACE(file.string());
        const auto profile = nlohmann::json::parse(std::ifstream(file));
        // A profile without "setting" becomes an empty object and contributes no checks.
        const auto setting = profile.value("setting", nlohmann::json::object());
        for (const auto& [name, list] : listOf) {
            if (!setting.contains(name)) continue;
            std::set<std::string> values;
            // lists.at throws if a named list is missing from the language file, which fails the
            // test.
            for (const auto& entry : lists.at(list)) values.insert(entry.at("value"));
            // The string check comes first, so a non-string value fails here instead of being
            // looked up.
            EXPECT_TRUE(setting[name].is_string() && values.count(setting[name]))
                << name << " = " << setting[name].dump() << " is not a value of " << list;
            ++checked;
        }
    }
    // Guards against a vacuous pass when no shipped profile has any of these settings.
    EXPECT_GT(checked, 0u);
}

}  // namespace
}  // namespace mivora

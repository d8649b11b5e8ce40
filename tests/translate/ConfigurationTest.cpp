/*
 * Tests Configuration against a preferences file, a service settings file and an autostart folder
 * of its own, all under a TempHome. Results are read back through a second UserDefaults on the
 * same file, to see what a later launch would find. The tests cover defaults being filled and
 * stored, wrong-kind values being replaced, setters storing at once, the shared instance, and how
 * the login entry is created, removed or refused.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "core/net/ServiceKeys.h"
#include "core/storage/ServiceSettings.h"
#include "core/storage/UserDefaults.h"
#include "support/TempHome.h"
#include "translate/Configuration.h"

namespace mivora::test {
namespace {

using Value = UserDefaults::Value;

// Reads the whole file as text; a missing file gives an empty string.
std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A preferences store, service settings and autostart folder of the test's own.
class ConfigurationTest : public ::testing::Test {
  protected:
    Configuration make() {
        return Configuration(defaults, settings, LoginItem(autostart, "/usr/bin/mivora"));
    }
    // A second store on the same file: what a later launch reads.
    std::optional<Value> stored(const std::string& key) {
        // A fresh UserDefaults on each call, so the value comes from disk rather than from the
        // fixture's store.
        return UserDefaults("prefs", home.root() / "config").objectForKey(key);
    }
    std::filesystem::path entry(const std::string& name) const {
        return autostart / (name + ".desktop");
    }

    // Declared first because members initialise in order: the paths below need root(), and the
    // home is destroyed last, after the stores that use it.
    TempHome home;
    UserDefaults defaults{"prefs", home.root() / "config"};
    // This file is absent at the start, so every setting is empty until a test sets one.
    ServiceSettings settings{home.root() / "no-services.json"};
    std::filesystem::path autostart = home.root() / "autostart";
};

// An unreadable settings file answers the defaults; they are not written back, so the user's
// own preferences are still there once the file can be read again.
TEST_F(ConfigurationTest, DefaultsOfAnUnreadFileAreNotWrittenBack) {
    const auto folder = home.root() / "unread";
    const auto file = folder / "prefs.json";
    // A directory at the file's path makes reading fail while the path still exists.
    std::filesystem::create_directories(file);  // a folder where the file should be
    UserDefaults unread("prefs", folder);
    ASSERT_TRUE(unread.fileUnread());
    Configuration config(unread, settings, LoginItem(autostart, "/usr/bin/mivora"));
    // With nothing readable, the target answers its default of 5.
    EXPECT_EQ(config.to(), 5u);

    std::filesystem::remove(file);
    std::ofstream(file) << R"({"configuration_to": 2, "configuration_pin": true, )"
                           R"("configuration_translate_identifier": "mine"})";
    // The three values written to disk meanwhile survive this write. kFromKey was never stored, so
    // it stays absent instead of being filled with a default.
    unread.setObject(true, Configuration::kFoldKey);  // reads the file again, then writes
    UserDefaults reopened("prefs", folder);
    EXPECT_EQ(reopened.objectForKey(Configuration::kToKey), Value(2));
    EXPECT_EQ(reopened.objectForKey(Configuration::kPinKey), Value(true));
    EXPECT_EQ(reopened.objectForKey(Configuration::kTranslateIdentifierKey), Value("mine"));
    EXPECT_EQ(reopened.objectForKey(Configuration::kFromKey), std::nullopt);
}

TEST_F(ConfigurationTest, EmptyDefaultsAreFilledAndStored) {
    Configuration config = make();
    EXPECT_FALSE(config.autoCopyTranslateResult());
    EXPECT_EQ(config.translateIdentifier(), std::nullopt);
    EXPECT_EQ(config.from(), 0u);
    EXPECT_EQ(config.to(), 5u);
    EXPECT_FALSE(config.isPin());
    EXPECT_FALSE(config.isFold());
    EXPECT_EQ(stored(Configuration::kAutoCopyTranslateResultKey), Value(false));
    EXPECT_EQ(stored(Configuration::kFromKey), Value(0));
    EXPECT_EQ(stored(Configuration::kToKey), Value(5));
    EXPECT_EQ(stored(Configuration::kPinKey), Value(false));
    EXPECT_EQ(stored(Configuration::kFoldKey), Value(false));
    EXPECT_EQ(stored(Configuration::kTranslateIdentifierKey), std::nullopt);
    EXPECT_EQ(stored(Configuration::kLaunchAtStartupKey), std::nullopt);
    EXPECT_FALSE(config.automaticallyChecksForUpdates());
    config.setAutomaticallyChecksForUpdates(true);
    // The setter changes nothing: the getter still answers false.
    EXPECT_FALSE(config.automaticallyChecksForUpdates());
}

TEST_F(ConfigurationTest, AValueOfTheWrongKindBecomesTheDefault) {
    struct Case {
        const char* key;
        Value stored;
        Value loaded;  // what is stored after setup
    };
    // 12 and 115 are kept while 116 becomes 5, so the target's accepted range ends at 115. For the
    // source, negative, huge, fractional, boolean and array values all become 0. A fold stored as
    // 1 loads as true, but a pin stored as "yes" loads as false.
    const Case cases[] = {
        {Configuration::kToKey, "en", 5},
        {Configuration::kToKey, 12, 12},
        {Configuration::kToKey, 115, 115},
        {Configuration::kToKey, 116, 5},
        {Configuration::kFromKey, -3, 0},
        {Configuration::kFromKey, 1e300, 0},
        {Configuration::kFromKey, 2.5, 0},
        {Configuration::kFromKey, true, 0},
        {Configuration::kFromKey, Value::array({3}), 0},
        {Configuration::kPinKey, "yes", false},
        {Configuration::kPinKey, true, true},
        {Configuration::kFoldKey, 1, true},
        {Configuration::kAutoCopyTranslateResultKey, Value::object(), false},
        {Configuration::kTranslateIdentifierKey, "google", "google"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = " + c.stored.dump());
        // Each case starts from an empty domain, so no earlier case leaves a value behind.
        defaults.removePersistentDomain();
        defaults.setObject(c.stored, c.key);
        // Constructing the Configuration is enough, because loading writes the corrected value
        // back.
        make();
        EXPECT_EQ(stored(c.key), c.loaded);
    }

    defaults.removePersistentDomain();
    // A non-string identifier is not replaced by a default: it is removed, and the key stays
    // absent.
    defaults.setObject(42, Configuration::kTranslateIdentifierKey);
    EXPECT_EQ(make().translateIdentifier(), std::nullopt);
    EXPECT_EQ(stored(Configuration::kTranslateIdentifierKey), std::nullopt);
}

TEST_F(ConfigurationTest, SettersStoreBeforeTheyReturn) {
    Configuration config = make();
    config.setFrom(3);
    EXPECT_EQ(stored(Configuration::kFromKey), Value(3));
    config.setTo(115);
    config.setIsPin(true);
    config.setIsFold(true);
    config.setAutoCopyTranslateResult(true);
    config.setTranslateIdentifier("baidu");
    EXPECT_EQ(stored(Configuration::kToKey), Value(115));
    EXPECT_EQ(stored(Configuration::kPinKey), Value(true));
    EXPECT_EQ(stored(Configuration::kFoldKey), Value(true));
    EXPECT_EQ(stored(Configuration::kAutoCopyTranslateResultKey), Value(true));
    EXPECT_EQ(stored(Configuration::kTranslateIdentifierKey), Value("baidu"));
    config.setTranslateIdentifier(std::nullopt);
    EXPECT_EQ(stored(Configuration::kTranslateIdentifierKey), std::nullopt);

    // The getters answer what is in memory; the store is read once, when the instance is made.
    defaults.setObject(7, Configuration::kFromKey);
    EXPECT_EQ(config.from(), 3u);
    EXPECT_EQ(make().from(), 7u);
}

TEST_F(ConfigurationTest, OneSharedInstance) {
    // Flipping the pin and reading it back through a second shared() call shows both calls reach
    // the same object.
    Configuration& first = Configuration::shared();
    first.setIsPin(!first.isPin());
    EXPECT_EQ(&Configuration::shared(), &first);
    EXPECT_EQ(Configuration::shared().isPin(), first.isPin());
}

TEST_F(ConfigurationTest, LaunchAtLoginHasAnEntryOfItsOwn) {
    LoginItem pages(autostart, "/usr/bin/mivora");
    // The pages' entry is made first, to show that the translation entry is a separate file and
    // that switching it off leaves this one untouched.
    ASSERT_TRUE(pages.setEnabled(true));
    const std::string pagesEntry = readFile(pages.entryPath());
    // The entry's file name is this id plus ".desktop".
    settings.set(service_keys::kTranslateLoginItemId, "mivora-translate");
    Configuration config = make();

    EXPECT_FALSE(config.launchAtStartup()) << "an absent key reads as clear";
    EXPECT_FALSE(std::filesystem::exists(entry("mivora-translate")));

    EXPECT_TRUE(config.setLaunchAtStartup(true));
    EXPECT_EQ(stored(Configuration::kLaunchAtStartupKey), Value(true));
    EXPECT_NE(readFile(entry("mivora-translate")).find("Exec=\"/usr/bin/mivora\""),
              std::string::npos);
    // The entry is deleted behind the Configuration's back; reading launchAtStartup then recreates
    // it from the stored switch.
    std::filesystem::remove(entry("mivora-translate"));
    EXPECT_TRUE(config.launchAtStartup()) << "reading the switch applies it";
    EXPECT_TRUE(std::filesystem::exists(entry("mivora-translate")));

    EXPECT_TRUE(config.setLaunchAtStartup(false));
    EXPECT_FALSE(std::filesystem::exists(entry("mivora-translate")));
    EXPECT_FALSE(config.launchAtStartup());
    EXPECT_EQ(readFile(pages.entryPath()), pagesEntry) << "the settings pages' entry stays";
}

TEST_F(ConfigurationTest, LaunchAtLoginWithoutAUsableEntryIsStoredAndToldFalse) {
    LoginItem pages(autostart, "/usr/bin/mivora");
    ASSERT_TRUE(pages.setEnabled(true));
    struct Case {
        const char* what;
        std::string id;
        bool folderIsAFile = false;
    };
    // In every case setLaunchAtStartup answers false: no id, an id equal to the pages' own entry
    // name, an id that would leave the autostart folder, and a folder path that is a regular file.
    const Case cases[] = {
        {"not configured", ""},
        {"the settings pages' own entry", LoginItem::kEntryName},
        {"a path", "../evil"},
        {"an autostart folder that cannot hold files", "mivora-translate", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        settings.set(service_keys::kTranslateLoginItemId, c.id);
        auto folder = autostart;
        if (c.folderIsAFile) {
            folder = home.root() / "blocked";
            std::ofstream(folder) << "a file";
        }
        Configuration config(defaults, settings, LoginItem(folder, "/usr/bin/mivora"));
        // Both directions are tried. The switch is stored even though no entry changes, and the
        // failure is logged on stdout.
        for (bool on : {true, false}) {
            testing::internal::CaptureStdout();
            EXPECT_FALSE(config.setLaunchAtStartup(on));
            const std::string log = testing::internal::GetCapturedStdout();
            EXPECT_EQ(stored(Configuration::kLaunchAtStartupKey), Value(on));
            EXPECT_NE(log.find("translation launch at login"), std::string::npos) << log;
            if (c.id.empty()) {
                EXPECT_NE(log.find("not configured"), std::string::npos) << log;
            }
            EXPECT_TRUE(pages.isEnabled());
        }
    }
    // Afterwards the autostart folder holds only the pages' entry, and the "../evil" id created
    // nothing in the home root.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(autostart),
                            std::filesystem::directory_iterator()),
              1);
    EXPECT_FALSE(std::filesystem::exists(home.root() / "evil.desktop"));
}

}  // namespace
}  // namespace mivora::test

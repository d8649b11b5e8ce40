/*
 * Checks LaunchCache, which decides whether to wipe from the version stored in UserDefaults and
 * the running version. On a first launch or a newer version it runs the website-data callback,
 * removes every default, runs the tab-row callback and stores the running version, so a reread
 * file shows it. A settings file the store cannot read is never rewritten or wiped, and
 * removeWebKitFolders deletes only the web data and cache folders.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

#include <filesystem>
#include <fstream>

#include "app/LaunchCache.h"
#include "core/storage/Paths.h"
#include "core/storage/UserDefaults.h"
#include "support/TempHome.h"

namespace mivora::test {
namespace {

TEST(LaunchCache, WipesOnFirstLaunchAndOnANewerVersionOnly) {
    // Versions compare part by part as numbers, so 1.10 is newer than 1.9. A missing part counts
    // as zero, so 1.2.0 against 1.2 is the same version and keeps everything.
    const struct {
        std::optional<std::string> stored;
        std::string current;
        bool wipes;
    } cases[] = {
        {std::nullopt, "1.0.0", true}, {"1.9", "1.10", true},   {"1.0", "1.0.1", true},
        {"2.0", "1.9", false},         {"1.10", "1.10", false}, {"1.2.0", "1.2", false},
    };
    for (const auto& c : cases) {
        TempHome home;
        UserDefaults defaults("mivora", home.root() / "config");
        if (c.stored) defaults.setObject(*c.stored, LaunchCache::kStoredVersionKey);
        defaults.setObject("on", "bootUpSwitch");
        std::vector<std::string> done;
        LaunchCache cache(
            defaults, c.current, [&] { done.push_back("website data"); },
            [&] {
                // Records which ran first: this callback sees no bootUpSwitch only if every
                // default was removed before it, and the wipe case expects exactly that.
                done.push_back(defaults.hasKey("bootUpSwitch") ? "tabs before defaults"
                                                               : "tab rows");
            });
        EXPECT_EQ(cache.checkAndClearCacheIfNeeded(), c.wipes) << c.current;
        if (c.wipes) {
            EXPECT_EQ(done, (std::vector<std::string>{"website data", "tab rows"}));
            EXPECT_FALSE(defaults.hasKey("bootUpSwitch")) << "every default is removed";
            EXPECT_EQ(defaults.stringForKey(LaunchCache::kStoredVersionKey), c.current);
            // A fresh store over the same folder proves the new version was written to disk, not
            // only kept in memory.
            UserDefaults reread("mivora", home.root() / "config");
            EXPECT_EQ(reread.stringForKey(LaunchCache::kStoredVersionKey), c.current);
        } else {
            EXPECT_TRUE(done.empty());
            EXPECT_TRUE(defaults.hasKey("bootUpSwitch"));
            EXPECT_EQ(defaults.stringForKey(LaunchCache::kStoredVersionKey), c.stored)
                << "the stored version stays";
        }
    }
}

// A settings file left owned by root after one run as root: the store cannot read it, and a whole
// launch (version check, then the settings the launch writes) must leave it exactly as it was.
TEST(LaunchCache, ASettingsFileOwnedByAnotherUserSurvivesALaunch) {
    TempHome home;
    const auto folder = home.root() / "config";
    std::filesystem::create_directories(folder);
    const auto file = folder / "mivora.json";
    const std::string original = R"({"kStoredVersionKey": "1.0", "bootUpSwitch": "on"})";
    std::ofstream(file, std::ios::binary) << original;
    // A 0600 file, a 0755 home and a 0777 folder let another user pass through and write into the
    // folder but not read the file, so anything the store wrote would show as a changed file or a
    // new one.
    ASSERT_EQ(chmod(file.c_str(), 0600), 0);
    ASSERT_EQ(chmod(home.root().c_str(), 0755), 0);
    ASSERT_EQ(chmod(folder.c_str(), 0777), 0);

    // Run as another user, as the launch of the owner would after a root run.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // As root the child switches group and user; otherwise it takes every permission from the
        // file. Either way the file cannot be read. Exit code 100 marks a setup failure, kept
        // apart from the bit flags.
        if (geteuid() == 0 ? setresgid(65534, 65534, 65534) != 0 ||
                                 setresuid(65534, 65534, 65534) != 0
                           : chmod(file.c_str(), 0) != 0)
            _exit(100);
        UserDefaults defaults("mivora", folder);
        int status = defaults.fileUnread() ? 0 : 1;
        LaunchCache cache(
            defaults, "2.0", [&] { status |= 2; }, [&] { status |= 4; });
        // An unread file is not taken as a first launch, so nothing is wiped and the version is
        // not stored even though 2.0 differs.
        if (cache.checkAndClearCacheIfNeeded()) status |= 8;
        defaults.removePersistentDomain();
        defaults.setObject("zh-Hans", "languageIndexKey");
        if (defaults.stringForKey("languageIndexKey") != "zh-Hans") status |= 16;
        if (defaults.hasKey(LaunchCache::kStoredVersionKey)) status |= 32;
        _exit(status);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1 read, 2 website data, 4 tab rows, 8 wiped, "
                                         "16 value in memory, 32 version stored";
    // The permission is restored so the parent can read the file back byte for byte. The folder
    // loop then shows that no temporary or replacement file was left.
    chmod(file.c_str(), 0600);
    std::ifstream in(file, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), original);
    for (const auto& e : std::filesystem::directory_iterator(folder))
        EXPECT_EQ(e.path().filename(), "mivora.json");
}

TEST(LaunchCache, TheWipeRemovesOnlyWebKitsFolders) {
    TempHome home;
    namespace fs = std::filesystem;
    const fs::path data = Paths::documents();
    // The log, audio and database are made beside the web folders to show that the wipe leaves
    // them in place.
    for (const fs::path& folder : {data / "Log", data / "Audio", data / "WebKit" / "localstorage",
                                   Paths::webKitCacheFolder() / "http"})
        fs::create_directories(folder);
    std::ofstream(data / "Audio" / "a.wav") << "RIFF";
    std::ofstream(data / "GDMSqliteDataBase.sqlite") << "db";
    std::ofstream(Paths::webKitCacheFolder().parent_path() / "other") << "kept";

    LaunchCache::removeWebKitFolders();
    EXPECT_FALSE(fs::exists(Paths::webKitDataFolder()));
    EXPECT_FALSE(fs::exists(Paths::webKitCacheFolder()));
    EXPECT_TRUE(fs::exists(data / "Audio" / "a.wav"));
    EXPECT_TRUE(fs::exists(data / "GDMSqliteDataBase.sqlite"));
    EXPECT_TRUE(fs::is_directory(data / "Log"));
    EXPECT_TRUE(fs::exists(Paths::webKitCacheFolder().parent_path() / "other"));
}

}  // namespace
}  // namespace mivora::test

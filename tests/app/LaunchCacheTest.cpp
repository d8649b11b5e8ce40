#include <gtest/gtest.h>

#include "app/LaunchCache.h"
#include "core/storage/UserDefaults.h"
#include "support/TempHome.h"

namespace mivora::test {
namespace {

TEST(LaunchCache, WipesOnFirstLaunchAndOnANewerVersionOnly) {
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
                done.push_back(defaults.hasKey("bootUpSwitch") ? "tabs before defaults"
                                                               : "tab rows");
            });
        EXPECT_EQ(cache.checkAndClearCacheIfNeeded(), c.wipes) << c.current;
        if (c.wipes) {
            EXPECT_EQ(done, (std::vector<std::string>{"website data", "tab rows"}));
            EXPECT_FALSE(defaults.hasKey("bootUpSwitch")) << "every default is removed";
            EXPECT_EQ(defaults.stringForKey(LaunchCache::kStoredVersionKey), c.current);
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

}  // namespace
}  // namespace mivora::test

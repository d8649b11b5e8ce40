/*
 * Checks SystemLanguage's two steps: turning POSIX locale names into language tags, and building
 * the preferred-language list from environment variables. The environment is read through a
 * callback, so the tests never touch the process environment.
 */
#include <gtest/gtest.h>

#include <map>

#include "core/language/SystemLanguage.h"

namespace mivora {
namespace {

// The encoding after '.' and the modifier after '@' are dropped; "sr_RS@latin" gives "sr-RS" with
// no script. For Chinese, regions CN and SG add Hans, TW, HK and MO add Hant, a bare "zh" becomes
// "zh-Hans", and an explicit script is kept. "C", "POSIX", the empty string and a name with no
// language part give no tag.
TEST(SystemLanguage, LocaleNamesBecomeLanguageTags) {
    const struct {
        const char* locale;
        std::optional<std::string> tag;
    } cases[] = {
        {"zh_CN.UTF-8", "zh-Hans-CN"},
        {"zh_SG", "zh-Hans-SG"},
        {"zh_TW.UTF-8", "zh-Hant-TW"},
        {"zh_HK.Big5", "zh-Hant-HK"},
        {"zh_MO", "zh-Hant-MO"},
        {"zh", "zh-Hans"},
        {"zh_Hant_TW", "zh-Hant-TW"},
        {"en_US.UTF-8", "en-US"},
        {"de_DE@euro", "de-DE"},
        {"ja", "ja"},
        {"sr_RS@latin", "sr-RS"},
        {"C", std::nullopt},
        {"C.UTF-8", std::nullopt},
        {"POSIX", std::nullopt},
        {"", std::nullopt},
        {"_US", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(SystemLanguage::languageTag(c.locale), c.tag) << c.locale;
}

// A non-empty LANGUAGE supplies the whole list, skipping empty entries and "C". Otherwise LC_ALL
// or LC_MESSAGES wins over LANG, and empty values are skipped. When nothing usable remains the
// list is just "en".
TEST(SystemLanguage, PreferredLanguagesFromTheEnvironment) {
    using Env = std::map<std::string, std::string>;
    const struct {
        Env env;
        std::vector<std::string> languages;
    } cases[] = {
        {{}, {"en"}},
        {{{"LANG", "C.UTF-8"}}, {"en"}},
        {{{"LANG", "de_DE.UTF-8"}}, {"de-DE"}},
        {{{"LANG", "de_DE.UTF-8"}, {"LC_MESSAGES", "zh_TW.UTF-8"}}, {"zh-Hant-TW"}},
        {{{"LANG", "de_DE.UTF-8"}, {"LC_ALL", "ja_JP.UTF-8"}}, {"ja-JP"}},
        {{{"LANGUAGE", "zh_CN:en_GB:en"}, {"LANG", "en_GB.UTF-8"}}, {"zh-Hans-CN", "en-GB", "en"}},
        {{{"LANGUAGE", ""}, {"LANG", "vi_VN"}}, {"vi-VN"}},
        {{{"LANGUAGE", "::C"}, {"LC_MESSAGES", ""}, {"LANG", "ko_KR.UTF-8"}}, {"ko-KR"}},
    };
    for (const auto& c : cases) {
        // An absent name gives nullopt, which is kept apart from a variable that is set but empty,
        // as in the LANGUAGE "" case.
        auto languages =
            SystemLanguage::preferredLanguages([&](const char* name) -> std::optional<std::string> {
                auto it = c.env.find(name);
                if (it == c.env.end()) return std::nullopt;
                return it->second;
            });
        EXPECT_EQ(languages, c.languages) << testing::PrintToString(c.env);
    }
}

}  // namespace
}  // namespace mivora

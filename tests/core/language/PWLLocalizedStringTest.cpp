/*
 * Checks PWLLocalizedString in three ways. pwlLocalizedInt maps the preferred system languages to
 * an index. pwlAppLocalizedString translates a key with the table for the store's interface
 * language, falling back to the key itself. pwlLocalizedString picks a table from the system
 * languages, defaulting to English.
 */
#include "core/language/LanguageFixture.h"
#include "core/language/PWLLocalizedString.h"

namespace mivora {
namespace {

using test::LanguageFixture;

// The indices run 0 to 7 for Simplified Chinese, Traditional Chinese, English, German, Japanese,
// Korean, Indonesian and Vietnamese. An unknown first language or an empty list gives 2, the same
// as English.
TEST(PWLLocalizedString, SystemLanguageIndex) {
    const struct {
        std::vector<std::string> preferred;
        int64_t index;
    } cases[] = {
        {{"zh-Hans-CN"}, 0},
        {{"zh-Hant-TW"}, 1},
        {{"en-US"}, 2},
        {{"de-DE"}, 3},
        {{"ja-JP"}, 4},
        {{"ko-KR"}, 5},
        {{"id-ID"}, 6},
        {{"vi-VN"}, 7},
        {{"fr-FR", "de"}, 2},  // only the first language counts
        {{}, 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PWLLocalizedString::pwlLocalizedInt(c.preferred), c.index)
            << (c.preferred.empty() ? "none" : c.preferred.front());
}

class PWLLocalizedStringTest : public LanguageFixture {};

// The cases show interface codes resolving to tables: "en-GB" gives the English text, "cht" and
// "zh-Hant-TW" give the same Traditional text, and "jp", "spa" and "vie" each give their
// language's text.
TEST_F(PWLLocalizedStringTest, InterfaceTextsInTheInterfaceLanguage) {
    auto store = make();
    const auto resources = Paths::resources();
    const struct {
        const char* code;
        const char* key;
        const char* text;
    } cases[] = {
        {"en", "处理中...", "Processing..."},
        {"en-GB", "打开", "Open"},
        {"cht", "网络异常", "網路異常"},
        {"zh-Hant-TW", "网络异常", "網路異常"},
        {"zh-Hans-CN", "网络异常", "网络异常"},
        {"jp", "取消", "キャンセル"},
        {"de", "确定", "OK"},
        {"spa", "打开", "Abrir"},
        {"vie", "打开", "Mở"},
        {"ko", "打开", "열기"},
        {"id", "打开", "Buka"},
        {"en", "这个键不在表里", "这个键不在表里"},  // missing key: the key itself
        {"xx", "打开", "打开"},                      // no table for the language
        {"../en.lproj", "打开", "打开"},             // never leaves the tables folder
    };
    // One store serves every case. Each case sets the code first, so no case depends on the one
    // before it.
    for (const auto& c : cases) {
        store->setUiLanguageCode(c.code);
        EXPECT_EQ(PWLLocalizedString::pwlAppLocalizedString(c.key, *store, resources), c.text)
            << c.code << " " << c.key;
    }
}

// Only a Chinese first language, in either script, gives the Chinese text. German and Japanese
// fall back to English even though pwlLocalizedInt gives them their own indices.
TEST(PWLLocalizedString, SystemLanguageTextsFallBackToEnglish) {
    const auto resources = Paths::resources();
    const struct {
        std::vector<std::string> preferred;
        const char* text;
    } cases[] = {
        {{"zh-Hans-CN"}, "取消"}, {{"zh-Hant-HK"}, "取消"}, {{"en-US"}, "Cancel"},
        {{"de-DE"}, "Cancel"},  // neither English nor Chinese: the English table
        {{"ja-JP"}, "Cancel"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PWLLocalizedString::pwlLocalizedString("取消", c.preferred, resources), c.text)
            << c.preferred.front();
}

}  // namespace
}  // namespace mivora

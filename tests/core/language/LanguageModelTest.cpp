/*
 * Checks the three LanguageModel factory functions: each fills only the service codes it is given,
 * leaves the others empty, and passes the language name through the supplied localizer, which
 * reads the store's interface language.
 */
#include "core/language/LanguageFixture.h"
#include "core/language/LanguageModel.h"
#include "core/language/PWLLocalizedString.h"

namespace mivora {
namespace {

class LanguageModelTest : public test::LanguageFixture {};

// With the interface language set to "de", the localizer turns "日语" into "Japanisch". Every code
// field not passed to a factory must test false.
TEST_F(LanguageModelTest, NamesInTheInterfaceLanguageAndOnlyTheCodesGiven) {
    auto store = make();
    store->setUiLanguageCode("de");
    // The lambda captures the store by reference, so a later setUiLanguageCode call would change
    // what every factory call below gets back.
    auto localize = [&](const std::string& text) {
        return PWLLocalizedString::pwlAppLocalizedString(text, *store, Paths::resources());
    };

    auto full = LanguageModel::initWithLanguageSystemAiuiIflyGoogle("日语", "ja-JP", "ja_aiui",
                                                                    "ja_jp", "ja", localize);
    EXPECT_EQ(full.language, "Japanisch");
    EXPECT_EQ(full.system, "ja-JP");
    EXPECT_EQ(full.aiui, "ja_aiui");
    EXPECT_EQ(full.ifly, "ja_jp");
    EXPECT_EQ(full.google, "ja");
    EXPECT_FALSE(full.baidu);

    auto baidu = LanguageModel::initWithLanguageBaidu("法语", "fra", localize);
    EXPECT_EQ(baidu.language, "Französisch");
    EXPECT_EQ(baidu.baidu, "fra");
    EXPECT_FALSE(baidu.system || baidu.ifly || baidu.aiui || baidu.google);

    auto system = LanguageModel::initWithLanguageSystem("火星语", "mars", localize);
    EXPECT_EQ(system.language, "火星语");  // no text in the table: the key
    EXPECT_EQ(system.system, "mars");
    EXPECT_FALSE(system.baidu || system.ifly || system.aiui || system.google);
}

}  // namespace
}  // namespace mivora

// The shipped language lists and interface-text tables: they parse and hold every text the
// application asks for, in every interface language.
#include <set>

#include "core/language/LanguageFixture.h"
#include "core/language/PWLLocalizedString.h"

namespace mivora {
namespace {

using nlohmann::json;

// Chinese interface texts the application looks up through codeName: / getTransLanguage:.
const char* const kCodeNameTexts[] = {
    "自动",     "网络异常", "语音搜索", "语音翻译", "软件设置", "技术支持", "意见反馈", "兼容模式",
    "浮窗模式", "百度",     "谷歌",     "必应",     "雅虎",     "我的设备", "语音输入", "文本翻译",
};

// Chinese interface texts the application looks up through pwlAppLocalizedString:.
const char* const kInterfaceTexts[] = {
    "打开MivoraAI",
    "退出MivoraAI",
    "打开",
    "确定",
    "取消",
    "处理中...",
    "正在识别,请稍后...",
    "长按说话，松开将语言转录为文字",
    "长按说话，松开翻译成指定外语",
    "无麦克风设备",
    "重新授权",
    "不使用",
    "当前已是最新版本",
    "发现新版本",
    "是否前往更新",
    "确定要删除语音指令",
    "删除后该语音指令将失效！",
    "复制",
    "译文",
    "翻译",
    "抱歉，我们检测到您未授权语音识别权限，语言识别功能将不能使用！",
    "请您在系统偏好设置-安全性与隐私-语音识别权限中找到MivoraAI并勾选进行授权",
    "抱歉，我们检测到您未授权麦克风使用权限，语言识别功能将不能使用！",
    "请您在系统偏好设置-安全性与隐私-麦克风权限中找到MivoraAI并勾选进行授权",
    "抱歉，我们检测到您未授权辅助功能权限",
    "请您在系统偏好设置-安全性与隐私-辅助功能权限中找到MivoraAI并勾选进行授权",
};

// Each test gets two JSON sources, each read from its own fresh store made by make(). google is
// the local language data and is dereferenced, so that data must be present; ui is the
// interface-language parameter table keyed by language code.
class LanguageResourcesTest : public test::LanguageFixture {
  protected:
    json google = *make()->getLocalLanguageData();
    json ui = make()->uiLanguageParams();
};

TEST_F(LanguageResourcesTest, ListsHoldTextAndValueEntriesNamedInTheChineseTable) {
    // The Chinese table is the reference: list entries and looked-up texts are checked against its
    // values, not its keys.
    ASSERT_TRUE(ui.is_object() && ui["zh"].is_object());
    std::set<std::string> chinese;
    for (const auto& [key, text] : ui["zh"].items()) {
        ASSERT_TRUE(text.is_string()) << key;
        // set::insert returns false in .second on a repeat, so two keys mapping to the same
        // Chinese text fail here.
        EXPECT_TRUE(chinese.insert(text.get<std::string>()).second)
            << "two keys share the Chinese text " << text;
    }
    // The four lists must be non-empty arrays. Every entry needs string text and value fields, the
    // text must be one of the Chinese table's values, and values must not repeat within a list.
    for (const char* name :
         {"uiLanguages", "asrLanguages", "transToLanguage", "transFromLanguage"}) {
        ASSERT_TRUE(google[name].is_array() && !google[name].empty()) << name;
        std::set<std::string> values;
        for (const auto& entry : google[name]) {
            ASSERT_TRUE(entry["text"].is_string() && entry["value"].is_string()) << entry;
            EXPECT_TRUE(chinese.count(entry["text"].get<std::string>())) << entry;
            EXPECT_TRUE(values.insert(entry["value"].get<std::string>()).second) << entry;
        }
    }
    // The texts looked up through codeName: / getTransLanguage: must also be Chinese table values.
    for (const char* text : kCodeNameTexts) EXPECT_TRUE(chinese.count(text)) << text;
}

TEST_F(LanguageResourcesTest, DictationListPutsTheStreamingServiceLanguagesFirst) {
    const json& asr = google["asrLanguages"];
    // More than 26 entries are required, so indices 0 to 25 form a full leading block with entries
    // left after it.
    ASSERT_GT(asr.size(), 26u);
    const std::set<std::string> english{"en", "english", "en_us"};
    for (size_t i = 0; i < asr.size(); ++i) {
        const auto value = asr[i]["value"].get<std::string>();
        // Only indices 0 through 25 are checked for the three English codes; entries from index 26
        // on may use them.
        if (i <= 25) {
            EXPECT_FALSE(english.count(value)) << i << " " << value;
        }
    }
    EXPECT_EQ(asr[0]["value"], "main");  // the profile store's default dictation language
}

// Each interface language listed in uiLanguages must pass three checks. Its ui table must cover
// every key of the Chinese table with non-empty text, its translated lists must keep their sizes,
// and its text table must exist and translate every interface text and every Chinese language
// name.
TEST_F(LanguageResourcesTest, EveryInterfaceLanguageHasCompleteTables) {
    auto store = make();
    const json zh = ui["zh"];
    const auto resources = Paths::resources();
    for (const auto& entry : google["uiLanguages"]) {
        const auto code = entry["value"].get<std::string>();
        SCOPED_TRACE(code);
        // The pages' dictionary of the language.
        ASSERT_TRUE(ui[code].is_object());
        for (const auto& [key, text] : zh.items()) {
            ASSERT_TRUE(ui[code][key].is_string()) << key;
            EXPECT_FALSE(ui[code][key].get<std::string>().empty()) << key;
        }
        // The lists translate without dropping anything.
        store->setUiLanguageCode(code);
        const char* const lists[] = {"uiLanguages", "asrLanguages", "transToLanguage",
                                     "transFromLanguage"};
        // List numbers are 1-based and follow lists[]: 1 is uiLanguages, 2 asrLanguages, 3
        // transToLanguage, 4 transFromLanguage.
        for (int list = 1; list <= 4; ++list)
            EXPECT_EQ(store->getLanguageDicListWith(list)->size(), google[lists[list - 1]].size());
        // The text table of the language holds every interface text and language name.
        const std::string tables = store->readUILanguageCode();
        ASSERT_TRUE(std::filesystem::exists(PWLLocalizedString::tablePath(resources, tables)));
        auto expectText = [&](const std::string& key) {
            EXPECT_FALSE(PWLLocalizedString::tableText(resources, tables, key).empty()) << key;
        };
        for (const char* key : kInterfaceTexts) expectText(key);
        // The Chinese language names double as keys in every text table, so language names are
        // localized through the same tables as interface texts.
        for (const auto& [key, text] : zh.items()) expectText(text.get<std::string>());
    }
}

// In the zh-Hans table every interface text is its own translation, because the keys are the
// Simplified Chinese texts.
TEST_F(LanguageResourcesTest, SimplifiedChineseTableAnswersItsOwnKeys) {
    const auto resources = Paths::resources();
    for (const char* key : kInterfaceTexts)
        EXPECT_EQ(PWLLocalizedString::tableText(resources, "zh-Hans", key), key);
}

}  // namespace
}  // namespace mivora

/*
 * Checks two lookups. The first is the display name of each language value, which exists only for
 * 0 through 115 and is distinct per value, even when several threads read it. The second is the
 * description, domain, code and userInfo that TranslateError::errorWithType builds from a type, an
 * optional message and an optional request.
 */
#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

#include "translate/engines/TranslateError.h"
#include "translate/engines/TranslateLanguage.h"

namespace mivora::test {
namespace {

TEST(TranslateLanguage, DisplayNamesCoverZeroTo115Only) {
    EXPECT_EQ(LanguageDisplayNameFromEnum(0), "自动");
    EXPECT_EQ(LanguageDisplayNameFromEnum(5), "英语");
    EXPECT_EQ(LanguageDisplayNameFromEnum(48), "塞尔维亚语-西里尔文");
    EXPECT_EQ(LanguageDisplayNameFromEnum(115), "塞尔维亚语");
    // 116 is the first value past the named range, so the lookup gives no name at all.
    EXPECT_EQ(LanguageDisplayNameFromEnum(116), std::nullopt);
    EXPECT_EQ(LanguageDisplayNameFromEnum(UINT64_MAX), std::nullopt);

    // Every value has a name of its own, and threads read the same table.
    std::vector<std::string> names(kTranslateLanguageCount);
    // Four threads split the values by stride: thread first writes slots first, first+4, first+8
    // and so on, so each slot of names has exactly one writer and needs no lock.
    std::vector<std::thread> readers;
    for (TranslateLanguage first = 0; first < 4; ++first)
        readers.emplace_back([&names, first] {
            for (TranslateLanguage l = first; l < kTranslateLanguageCount; l += 4)
                names[l] = LanguageDisplayNameFromEnum(l).value_or("");
        });
    for (auto& reader : readers) reader.join();
    // A value with no name becomes the empty string through value_or. A set as large as the count
    // that holds no empty entry shows that every value in range has a name and that no two values
    // share one.
    std::set<std::string> distinct(names.begin(), names.end());
    EXPECT_EQ(distinct.size(), kTranslateLanguageCount);
    EXPECT_FALSE(distinct.contains(""));
}

TEST(TranslateError, DescriptionsFollowTypeAndMessage) {
    const std::string noService =
        "实现接口请求相关代码已删除，如需使用，请自行根据各大服务商开发平台的API文档实现。\n\n"
        "实现取词、截图、自动更新、开机自启动、全局快捷键、窗口悬浮、菜单栏图标等等功能的代码都是正"
        "常"
        "保留的，可在工程中查阅。";
    struct Case {
        TranslateErrorType type;
        std::optional<std::string> message;
        std::string description;
    };
    // Types 0 to 2 put a fixed label before the message. Type 3 gives its own text whatever the
    // message. Type 4 with no message gives a long fixed text. Any other type, up to UINT64_MAX,
    // shows the message alone when it is non-empty and a fallback otherwise.
    const Case cases[] = {
        {0, "M", "参数异常: M"},
        {1, "timed out", "请求异常: timed out"},
        {2, "{\"error_code\":\"54001\"}", "接口异常: {\"error_code\":\"54001\"}"},
        {3, "", "不支持的语言"},
        {3, std::nullopt, "不支持的语言"},
        {4, std::nullopt, noService},
        {9, "M", "M"},
        {9, std::nullopt, "未知错误"},
        {9, "", "未知错误"},
        {UINT64_MAX, std::nullopt, "未知错误"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        TranslateError error = TranslateError::errorWithType(c.type, c.message);
        EXPECT_EQ(error.localizedDescription(), c.description);
        EXPECT_EQ(error.domain, "com.zentro.translate");
        // The code is the type converted to int64_t, so UINT64_MAX comes back as -1.
        EXPECT_EQ(error.code, static_cast<int64_t>(c.type));
        EXPECT_FALSE(error.userInfo.contains(TranslateErrorRequestKey));
        EXPECT_EQ(error.request(), std::nullopt);
    }

    // A request is stored in userInfo under TranslateErrorRequestKey and returned by request().
    // The localized description is kept in userInfo under its own key as well.
    nlohmann::json request = {{"q", "hello"}, {"to", "en"}};
    TranslateError withRequest = TranslateError::errorWithType(1, "refused", request);
    EXPECT_EQ(withRequest.request(), request);
    EXPECT_EQ(withRequest.userInfo[TranslateErrorRequestKey], request);
    EXPECT_EQ(withRequest.userInfo[TranslateError::kLocalizedDescriptionKey], "请求异常: refused");
}

}  // namespace
}  // namespace mivora::test

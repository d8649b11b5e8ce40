/*
 * Tests the language lookups that the `Translate` base class derives from an engine's language
 * table, using `TableEngine` to supply small tables and to count how often the table is built. A
 * data table then checks each real engine's identifier, name, language count, codes and positions.
 * Further tests cover GoogleTranslate's regional naming and its reuse of one YoudaoTranslate for
 * OCR. A guard test checks the error every engine gives for empty input and for operations it does
 * not serve, all without sending a request.
 */
#include <gtest/gtest.h>

#include <memory>
#include <set>

#include "translate/engines/EngineTestImage.h"
#include "fakes/FakeHttpClient.h"
#include "support/TempHome.h"
#include "translate/engines/BaiduTranslate.h"
#include "translate/engines/GoogleTranslate.h"
#include "translate/engines/MicrosoftTranslate.h"
#include "translate/engines/YoudaoTranslate.h"

namespace mivora::test {
namespace {

using Languages = std::vector<TranslateLanguage>;

// An engine with a table of the test's choosing; everything else answers type 4.
class TableEngine : public Translate {
  public:
    // The pairs go into the table in the given order, and that order decides `languages()` and
    // `indexForLanguage`.
    explicit TableEngine(std::vector<std::pair<TranslateLanguage, const char*>> pairs)
        : pairs_(std::move(pairs)) {}
    std::string identifier() const override { return "table"; }
    std::string name() const override { return "table"; }
    std::string link() const override { return ""; }
    // Counts each build so a test can show the base class builds the table once and keeps it.
    LanguageDict supportLanguagesDictionary() const override {
        ++built;
        LanguageDict table;
        for (const auto& [language, code] : pairs_) table.setObject(code, language);
        return table;
    }
    void translate(const std::string&, TranslateLanguage, TranslateLanguage,
                   TranslateCompletion completion) override {
        completion(std::nullopt, noServiceError());
    }
    void detect(const std::string&, DetectCompletion completion) override {
        completion(std::nullopt, noServiceError());
    }
    void audio(const std::string&, TranslateLanguage, AudioCompletion completion) override {
        completion(std::nullopt, noServiceError());
    }
    void ocr(const Image&, TranslateLanguage, TranslateLanguage,
             OcrCompletion completion) override {
        completion(std::nullopt, noServiceError());
    }
    // Mutable because it is raised inside a const method.
    mutable int built = 0;

  private:
    std::vector<std::pair<TranslateLanguage, const char*>> pairs_;
};

// With the table {0:"", 7:"ko", 2:"cht"}, `languages()` follows insertion order, and
// `indexForLanguage` gives the list position, so language 2 is at 2. Unknown codes, absent codes
// and languages outside the table all map to 0, the same value as the first position.
TEST(TranslateEngine, LookupsAnswerNoneOrZeroOutsideTheTable) {
    auto engine = std::make_shared<TableEngine>(
        std::vector<std::pair<TranslateLanguage, const char*>>{{0, ""}, {7, "ko"}, {2, "cht"}});
    EXPECT_EQ(engine->languages(), (Languages{0, 7, 2})) << "the table's order, not numeric";
    EXPECT_EQ(engine->languageStringFromEnum(0), "");
    EXPECT_EQ(engine->languageStringFromEnum(2), "cht");
    EXPECT_EQ(engine->languageStringFromEnum(5), std::nullopt);
    EXPECT_EQ(engine->languageEnumFromString(""), 0u);
    EXPECT_EQ(engine->languageEnumFromString("ko"), 7u);
    EXPECT_EQ(engine->languageEnumFromString("xx"), 0u);
    EXPECT_EQ(engine->languageEnumFromString(std::nullopt), 0u);
    EXPECT_EQ(engine->indexForLanguage(2), 2);
    EXPECT_EQ(engine->indexForLanguage(5), 0) << "a language the engine lacks";
    EXPECT_EQ(engine->langIndexDict().size(), 3u);
    EXPECT_EQ(engine->built, 1) << "the table is built once and kept";

    // A setter replaces a kept table.
    engine->setLangIndexDict({{2, 9}});
    EXPECT_EQ(engine->indexForLanguage(2), 9);
    engine->setLangStringFromEnumDict({{5, "en"}});
    EXPECT_EQ(engine->languageStringFromEnum(5), "en");
    EXPECT_EQ(engine->built, 1);
}

// Code "zh" serves languages 1 and 3, so no reverse table is built, and even the unique "en" then
// maps to 0. Language 3 is still at position 2.
TEST(TranslateEngine, ACodeThatRepeatsLeavesNoReverseTable) {
    auto engine = std::make_shared<TableEngine>(
        std::vector<std::pair<TranslateLanguage, const char*>>{{1, "zh"}, {5, "en"}, {3, "zh"}});
    EXPECT_FALSE(engine->langEnumFromStringDict());
    EXPECT_EQ(engine->languageEnumFromString("en"), 0u);
    EXPECT_EQ(engine->languageStringFromEnum(3), "zh") << "the forward lookups still answer";
    EXPECT_EQ(engine->indexForLanguage(3), 2);
}

// One engine's expected facts. `count` is the number of languages. `lacks` is the set of languages
// below `kTranslateLanguageCount` with no code, checked only when non-empty. In `codes`, nullopt
// means no code. `positions` pairs a language with its `indexForLanguage` result.
struct EngineTable {
    const char* name;
    std::function<std::shared_ptr<Translate>()> make;
    std::string identifier;
    std::string displayName;
    size_t count;
    std::set<TranslateLanguage> lacks;
    std::vector<std::pair<TranslateLanguage, std::optional<std::string>>> codes;
    std::vector<std::pair<TranslateLanguage, int64_t>> positions;
};

std::vector<EngineTable> engineTables() {
    return {
        {"Baidu",
         [] { return std::make_shared<BaiduTranslate>(); },
         "baidu",
         "百度翻译",
         29,
         {},
         {{0, ""}, {6, "jp"}, {2, "cht"}, {28, "vie"}, {29, std::nullopt}},
         {{5, 2}, {2, 4}, {0, 0}, {28, 28}}},
        {"Google",
         [] { return std::make_shared<GoogleTranslate>(); },
         "google",
         "谷歌翻译",
         105,
         {3, 4, 34, 38, 40, 47, 48, 49, 51, 52, 57},
         {{0, "auto"}, {1, "zh-CN"}, {36, "iw"}, {114, "hmn"}, {115, "sr"}, {113, "zu"}},
         {{5, 3}, {113, 104}}},
        {"Youdao",
         [] { return std::make_shared<YoudaoTranslate>(); },
         "youdao",
         "有道翻译",
         111,
         {2, 4, 25, 114, 115},
         {{1, "zh-CHS"}, {3, "yue"}, {48, "sr-Cyrl"}, {49, "sr-Latn"}, {90, "mi"}, {89, "ml"}},
         {{5, 2}, {90, 86}, {89, 87}}},
        {"Microsoft",
         [] { return std::make_shared<MicrosoftTranslate>(); },
         "microsoft",
         "微软翻译",
         63,
         {},
         {{0, ""},
          {22, "fi"},
          {68, "fil"},
          {45, "nb"},
          {115, "sr-Cyrl"},
          {48, std::nullopt},
          {49, std::nullopt}},
         {{5, 3}, {57, 62}}},
    };
}

TEST(TranslateEngine, EachEngineCarriesItsTable) {
    for (const EngineTable& row : engineTables()) {
        SCOPED_TRACE(row.name);
        auto engine = row.make();
        EXPECT_EQ(engine->identifier(), row.identifier);
        EXPECT_EQ(engine->name(), row.displayName);
        const auto& languages = engine->languages();
        EXPECT_EQ(languages.size(), row.count);
        // A reverse table exists only when every code is unique, and then it has one entry per
        // language.
        ASSERT_TRUE(engine->langEnumFromStringDict()) << "codes are unique";
        EXPECT_EQ(engine->langEnumFromStringDict()->size(), row.count);
        for (TranslateLanguage l : languages) EXPECT_LT(l, kTranslateLanguageCount);
        if (!row.lacks.empty()) {
            std::set<TranslateLanguage> lacking;
            for (TranslateLanguage l = 0; l < kTranslateLanguageCount; ++l)
                if (!engine->languageStringFromEnum(l)) lacking.insert(l);
            EXPECT_EQ(lacking, row.lacks);
        }
        for (const auto& [language, code] : row.codes) {
            EXPECT_EQ(engine->languageStringFromEnum(language), code) << language;
            if (code) {
                EXPECT_EQ(engine->languageEnumFromString(*code), language) << *code;
            }
        }
        for (const auto& [language, position] : row.positions)
            EXPECT_EQ(engine->indexForLanguage(language), position) << language;
    }
}

TEST(TranslateEngine, GoogleNamesItselfByRegionAndKeepsOneYoudaoForOcr) {
    auto google = std::make_shared<GoogleTranslate>();
    // The regional switch changes the identifier and the display name but not the language table.
    google->setIsCN(true);
    EXPECT_EQ(google->identifier(), "google_cn");
    EXPECT_EQ(google->name(), "谷歌翻译(国内)");
    EXPECT_EQ(google->languages().size(), 105u);

    auto image = engineTestImage();
    std::vector<int64_t> codes;
    // OCR is passed to a kept YoudaoTranslate. Both calls answer code 4, and `youdao()` returns
    // the same instance after the second call.
    google->ocr(image, 0, 5, [&](auto, auto error) { codes.push_back(error->code); });
    auto first = google->youdao();
    google->ocr(image, 0, 5, [&](auto, auto error) { codes.push_back(error->code); });
    EXPECT_EQ(google->youdao(), first);
    EXPECT_EQ(codes, (std::vector<int64_t>{4, 4}));
}

// What each operation answers once its input guard has let the input through.
enum class Answer { NoService, Unsupported, Request };

struct GuardRow {
    const char* name;
    std::function<std::shared_ptr<Translate>()> make;
    Answer translate;
    Answer audio;
};

// Records one answer and checks that it came at once, and only once.
struct Heard {
    int calls = 0;
    std::optional<TranslateError> error;
    bool result = false;
    template <class R>
    void operator()(const std::optional<R>& r, const std::optional<TranslateError>& e) {
        ++calls;
        result = r.has_value();
        error = e;
    }
};

// Checks one call, no result, and the exact error code and full description.
void expectError(const Heard& heard, TranslateErrorType type, const std::string& description) {
    EXPECT_EQ(heard.calls, 1);
    EXPECT_FALSE(heard.result);
    ASSERT_TRUE(heard.error);
    EXPECT_EQ(heard.error->code, static_cast<int64_t>(type));
    EXPECT_EQ(heard.error->localizedDescription(), description);
}

TEST(TranslateEngine, EveryGuardOfEveryEngine) {
    FakeHttpClient http;  // nothing below may send a request
    HttpClient::setShared(&http);
    // The description for type 4 is taken from `typeText`, so the expectation follows that text
    // wherever it is defined.
    const std::string noService = *TranslateError::typeText(kTranslateErrorNoService);
    const std::vector<GuardRow> rows = {
        {"Baidu", [] { return std::make_shared<BaiduTranslate>(); }, Answer::Request,
         Answer::NoService},
        {"Google", [] { return std::make_shared<GoogleTranslate>(); }, Answer::NoService,
         Answer::NoService},
        {"Youdao", [] { return std::make_shared<YoudaoTranslate>(); }, Answer::NoService,
         Answer::Unsupported},
        {"Microsoft", [] { return std::make_shared<MicrosoftTranslate>(); }, Answer::NoService,
         Answer::NoService},
    };
    auto image = engineTestImage();
    for (const GuardRow& row : rows) {
        SCOPED_TRACE(row.name);
        auto engine = row.make();
        // Every answer here comes before the call returns, so the returned `Heard` is already
        // complete.
        auto heard = [](auto call) {
            Heard h;
            call(h);
            return h;
        };
        using TC = Translate::TranslateCompletion;

        // Empty text is refused with type 0 by both translate overloads, before any language is
        // looked up.
        expectError(heard([&](Heard& h) { engine->translate("", 1, 5, TC(std::ref(h))); }), 0,
                    "参数异常: 翻译的文本为空");
        expectError(heard([&](Heard& h) { engine->translate("", "英语", TC(std::ref(h))); }), 0,
                    "参数异常: 翻译的文本为空");
        expectError(heard([&](Heard& h) { engine->detect("", std::ref(h)); }), 0,
                    "参数异常: 识别语言的文本为空");
        expectError(heard([&](Heard& h) { engine->audio("", 5, std::ref(h)); }), 0,
                    "参数异常: 获取音频的文本为空");
        expectError(heard([&](Heard& h) { engine->ocr({}, 0, 5, std::ref(h)); }), 0,
                    "参数异常: 图片为空");

        // BaiduTranslate's translate is skipped here, since after its guard it would go on to a
        // request.
        if (row.translate == Answer::NoService) {
            expectError(heard([&](Heard& h) { engine->translate("hello", 1, 5, TC(std::ref(h))); }),
                        4, noService);
            expectError(
                heard([&](Heard& h) { engine->translate("hello", "英语", TC(std::ref(h))); }), 4,
                noService);
        }
        expectError(heard([&](Heard& h) { engine->detect("hello", std::ref(h)); }), 4, noService);
        if (row.audio == Answer::NoService)
            expectError(heard([&](Heard& h) { engine->audio("hello", 5, std::ref(h)); }), 4,
                        noService);
        else
            expectError(heard([&](Heard& h) { engine->audio("hello", 5, std::ref(h)); }), 3,
                        "不支持的语言: 有道翻译不支持获取该语言音频");
        expectError(heard([&](Heard& h) { engine->ocr(image, 0, 5, std::ref(h)); }), 4, noService);

        // The combined flow ends with the OCR's error; ocrSuccess hears nothing.
        for (const auto& [picture, type] :
             std::vector<std::pair<Translate::Image, TranslateErrorType>>{{{}, 0}, {image, 4}}) {
            int progress = 0, calls = 0;
            std::optional<TranslateError> error;
            engine->ocrAndTranslate(
                picture, 0, 5, [&](const OCRResult&, bool) { ++progress; },
                [&](auto ocrResult, auto translated, auto e) {
                    ++calls;
                    EXPECT_FALSE(ocrResult);
                    EXPECT_FALSE(translated);
                    error = e;
                });
            EXPECT_EQ(progress, 0);
            EXPECT_EQ(calls, 1);
            ASSERT_TRUE(error);
            EXPECT_EQ(error->code, static_cast<int64_t>(type));
        }
    }
    // The fake client shows that no guard above sent a request.
    EXPECT_TRUE(http.calls().empty());
    HttpClient::setShared(nullptr);
}

// A target outside BaiduTranslate's table is refused with type 3 before any request. A display
// name that resolves to no language is refused with type 0.
TEST(TranslateEngine, BaiduRefusesATargetOutsideItsTableWithoutARequest) {
    TempHome home;
    FakeHttpClient http;
    HttpClient::setShared(&http);
    auto baidu = std::make_shared<BaiduTranslate>();
    Heard heard;
    baidu->translate("hello", 0, 30, Translate::TranslateCompletion(std::ref(heard)));
    expectError(heard, 3, "不支持的语言: 百度翻译不支持该目标语言");
    Heard unnamed;
    baidu->translate("hello", "no such language",
                     Translate::TranslateCompletion(std::ref(unnamed)));
    expectError(unnamed, 0, "参数异常: 无法获取到翻译语音");
    EXPECT_TRUE(http.calls().empty());
    HttpClient::setShared(nullptr);
}

}  // namespace
}  // namespace mivora::test

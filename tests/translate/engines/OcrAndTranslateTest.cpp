/*
 * Tests the combined OCR-then-translate flow that engines inherit, using `FeedingEngine`. It wraps
 * a real engine class, holds on to the OCR completion so the test decides when and how OCR
 * answers, and translates synchronously by prefixing "T:". `Flow` records what the caller hears:
 * one flag per `ocrSuccess` call and the single final completion. The tests cover a missing image
 * and OCR errors, the translation step and its languages, YoudaoTranslate's shortcut when the OCR
 * already carries a translation, and an engine released part-way through.
 */
#include <gtest/gtest.h>

#include <memory>

#include "core/net/ServiceKeys.h"
#include "core/storage/ServiceSettings.h"
#include "translate/engines/EngineTestImage.h"
#include "translate/engines/MicrosoftTranslate.h"
#include "translate/engines/YoudaoTranslate.h"

namespace mivora::test {
namespace {

// An engine whose OCR the test feeds: it keeps the OCR completion until the test answers it,
// and translates by prefixing "T:".
template <class Engine>
class FeedingEngine : public Engine {
  public:
    using Translate::translate;
    // Records the call and stores the completion without calling it. The test later calls
    // `pending` to play the OCR's answer.
    void ocr(const Translate::Image& image, TranslateLanguage from, TranslateLanguage to,
             Translate::OcrCompletion completion) override {
        ++ocrCalls;
        // The flow's guard must stop an empty image before it gets here.
        EXPECT_TRUE(image);
        ocrLanguages = {from, to};
        pending = std::move(completion);
    }
    // Answers before returning, so the whole flow finishes inside the test's call to `pending`.
    void translate(const std::string& text, TranslateLanguage from, TranslateLanguage to,
                   Translate::TranslateCompletion completion) override {
        translated.push_back({text, from, to});
        TranslateResult result;
        result.text = text;
        result.from = from;
        result.to = to;
        result.normalResults = {"T:" + text};
        completion(std::move(result), std::nullopt);
    }

    int ocrCalls = 0;
    std::pair<TranslateLanguage, TranslateLanguage> ocrLanguages;
    // Copied out by the release test before the engine is destroyed, because destroying the engine
    // destroys this member.
    Translate::OcrCompletion pending;
    struct Call {
        std::string text;
        TranslateLanguage from, to;
    };
    std::vector<Call> translated;
};

// What the caller of the combined flow heard.
struct Flow {
    std::vector<bool> progress;  // the flag of each ocrSuccess call
    int calls = 0;
    std::optional<OCRResult> ocr;
    std::optional<TranslateResult> translation;
    std::optional<TranslateError> error;

    // Both callbacks capture `this`, so the Flow must outlive every call the engine makes into
    // them.
    Translate::OcrSuccess onOcr() {
        return [this](const OCRResult&, bool willTranslate) { progress.push_back(willTranslate); };
    }
    Translate::OcrAndTranslateCompletion onDone() {
        return [this](std::optional<OCRResult> o, std::optional<TranslateResult> t,
                      std::optional<TranslateError> e) {
            ++calls;
            ocr = std::move(o);
            translation = std::move(t);
            error = std::move(e);
        };
    }
};

// A canned OCR result. Each `texts` pair holds a line and its translation, and the empty second
// translation shows whether empty ones are dropped. `from` 7 and `raw` let a test see that these
// pass through unchanged.
OCRResult recognised(TranslateLanguage to, std::string merged) {
    OCRResult r;
    r.from = 7;
    r.to = to;
    r.mergedText = std::move(merged);
    r.texts = {{"line one", "first"}, {"line two", ""}, {"line three", "third"}};
    r.raw = {{"words", 3}};
    return r;
}

TEST(OcrAndTranslate, NoImageAndOcrErrorsEndTheFlow) {
    auto engine = std::make_shared<FeedingEngine<MicrosoftTranslate>>();
    Flow noImage;
    // An empty image is refused before `ocr` is called, and the completion runs at once.
    engine->ocrAndTranslate({}, 0, 5, noImage.onOcr(), noImage.onDone());
    EXPECT_EQ(engine->ocrCalls, 0);
    EXPECT_EQ(noImage.calls, 1);
    ASSERT_TRUE(noImage.error);
    EXPECT_EQ(noImage.error->localizedDescription(), "参数异常: 图片为空");

    Flow failed;
    engine->ocrAndTranslate(engineTestImage(), 3, 6, failed.onOcr(), failed.onDone());
    EXPECT_EQ(engine->ocrLanguages, (std::pair<TranslateLanguage, TranslateLanguage>{3, 6}));
    EXPECT_EQ(failed.calls, 0) << "waits for the OCR";
    // The OCR error ends the flow: its type and text reach the caller unchanged, and nothing is
    // translated.
    engine->pending(std::nullopt, TranslateError::errorWithType(2, "busy"));
    EXPECT_EQ(failed.calls, 1);
    // `ocrSuccess` is not called when OCR fails.
    EXPECT_TRUE(failed.progress.empty());
    EXPECT_FALSE(failed.ocr);
    EXPECT_FALSE(failed.translation);
    ASSERT_TRUE(failed.error);
    EXPECT_EQ(failed.error->localizedDescription(), "接口异常: busy");
    EXPECT_TRUE(engine->translated.empty());
}

TEST(OcrAndTranslate, TheRecognisedTextIsTranslatedBetweenTheCallersLanguages) {
    auto engine = std::make_shared<FeedingEngine<MicrosoftTranslate>>();
    Flow flow;
    engine->ocrAndTranslate(engineTestImage(), 0, 1, flow.onOcr(), flow.onDone());
    engine->pending(recognised(6, "こんにちは"), std::nullopt);
    // An engine that answers its OCR twice still reaches the caller once.
    engine->pending(recognised(6, "again"), std::nullopt);
    // The single `true` flag tells the caller a translation follows; the second OCR answer added
    // nothing.
    EXPECT_EQ(flow.progress, std::vector<bool>{true});
    ASSERT_EQ(engine->translated.size(), 1u);
    EXPECT_EQ(engine->translated[0].text, "こんにちは");
    EXPECT_EQ(engine->translated[0].from, 0u) << "the caller's languages, not the OCR result's";
    EXPECT_EQ(engine->translated[0].to, 1u);
    EXPECT_EQ(flow.calls, 1);
    ASSERT_TRUE(flow.ocr && flow.translation);
    EXPECT_EQ(flow.ocr->mergedText, "こんにちは");
    EXPECT_EQ(flow.translation->normalResults, std::vector<std::string>{"T:こんにちは"});
    EXPECT_FALSE(flow.error);
}

// The table shows when YoudaoTranslate uses the OCR's own line translations instead of calling
// `translate`. Cases that differ only in the target or in the blank in the text come out
// differently, for example 5/5 "hello world" against 5/0 "hello". The query URL is set so a link
// can be built and is cleared at the end.
TEST(OcrAndTranslate, YoudaoUsesATranslationTheOcrCarriesWhenItFits) {
    ServiceSettings::shared().set(service_keys::kYoudaoQueryUrl, "https://dict.test/translate?i=");
    struct Case {
        const char* what;
        TranslateLanguage resultTo, requested;
        std::string merged;
        bool direct;
    };
    const Case cases[] = {
        {"any target, not Chinese or English", 6, 0, "テキスト", true},
        {"the requested target", 6, 6, "テキスト", true},
        {"Chinese without a blank", 1, 1, "你好", false},
        {"English with a blank", 5, 5, "hello world", true},
        {"English without a blank", 5, 0, "hello", false},
        {"another target", 5, 1, "hello world", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto engine = std::make_shared<FeedingEngine<YoudaoTranslate>>();
        Flow flow;
        engine->ocrAndTranslate(engineTestImage(), 0, c.requested, flow.onOcr(), flow.onDone());
        engine->pending(recognised(c.resultTo, c.merged), std::nullopt);
        EXPECT_EQ(flow.calls, 1);
        // The progress flag is the inverse of `direct`: when the OCR's translation is used, the
        // caller is told no translation step follows.
        EXPECT_EQ(flow.progress, std::vector<bool>{!c.direct});
        EXPECT_EQ(engine->translated.size(), c.direct ? 0u : 1u);
        ASSERT_TRUE(flow.translation);
        EXPECT_FALSE(flow.error);
        if (!c.direct) continue;
        const TranslateResult& t = *flow.translation;
        EXPECT_EQ(t.text, c.merged);
        EXPECT_EQ(t.from, 7u);
        EXPECT_EQ(t.to, c.resultTo);
        // The direct result takes the non-empty second entries of `texts`, so "line two" with its
        // empty translation is dropped.
        EXPECT_EQ(t.normalResults, (std::vector<std::string>{"first", "third"}));
        EXPECT_EQ(t.raw, (nlohmann::json{{"words", 3}}));
        EXPECT_EQ(t.link.rfind("https://dict.test/translate?i=", 0), 0u) << t.link;
    }
    // Worked example of the link: "a b&c" is form-encoded, the blank becoming "+" and "&" becoming
    // "%26", then appended to the query URL.
    const auto english = YoudaoTranslate::directResult(recognised(5, "a b&c"), 0);
    ASSERT_TRUE(english);
    EXPECT_EQ(english->link, "https://dict.test/translate?i=a+b%26c");
    ServiceSettings::shared().set(service_keys::kYoudaoQueryUrl, "");
}

// After the engine is released, the OCR answer still yields exactly one completion carrying the
// OCR result and an error of code 1 instead of a translation. `watch.expired()` shows the flow
// does not keep the engine alive.
TEST(OcrAndTranslate, AnEngineReleasedMidFlowStillAnswersOnce) {
    // Released while the OCR runs, and released by whoever heard the OCR result.
    for (bool insideProgress : {false, true}) {
        SCOPED_TRACE(insideProgress ? "inside ocrSuccess" : "during the OCR");
        auto engine = std::make_shared<FeedingEngine<MicrosoftTranslate>>();
        std::weak_ptr<Translate> watch = engine;
        Flow flow;
        Translate::OcrSuccess progress = flow.onOcr();
        if (insideProgress)
            progress = [&flow, &engine](const OCRResult&, bool willTranslate) {
                flow.progress.push_back(willTranslate);
                // Releases the test's last reference from inside the progress callback, while the
                // flow is still running.
                engine.reset();
            };
        engine->ocrAndTranslate(engineTestImage(), 0, 5, progress, flow.onDone());
        // Copied first, because resetting `engine` destroys the stored completion along with the
        // engine.
        Translate::OcrCompletion answer = engine->pending;
        if (!insideProgress) engine.reset();
        answer(recognised(6, "text"), std::nullopt);
        EXPECT_TRUE(watch.expired());
        EXPECT_EQ(flow.progress, std::vector<bool>{true});
        EXPECT_EQ(flow.calls, 1);
        ASSERT_TRUE(flow.ocr);
        EXPECT_EQ(flow.ocr->mergedText, "text");
        EXPECT_FALSE(flow.translation);
        ASSERT_TRUE(flow.error);
        EXPECT_EQ(flow.error->code, 1);
    }
}

}  // namespace
}  // namespace mivora::test

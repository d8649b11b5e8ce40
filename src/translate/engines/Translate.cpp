/*
 * Translate keeps five language tables, each built on its first read and cached. langDict comes
 * from supportLanguagesDictionary, and the other four are derived from it: the ordered languages,
 * the code per language, the reverse code map and the position map. A setter overrides one table.
 * Tables already cached are not refreshed by a later setter, so setLangDict only reaches the
 * derived tables when called before they are first read. The lookups turn a miss into none or 0.
 * runOcrAndTranslate chains an engine's ocr with its translate behind a once-only completion.
 */
#include "translate/engines/Translate.h"

#include "core/DictionaryPZ.h"
#include "core/Log.h"

namespace mivora {

const Translate::LanguageDict& Translate::langDict() {
    if (!langDict_) langDict_ = supportLanguagesDictionary();
    return *langDict_;
}

const std::vector<TranslateLanguage>& Translate::languages() {
    // Derived from langDict at first read; a later setLangDict leaves this cached list unchanged.
    if (!languages_) languages_ = langDict().sortedKeys();
    return *languages_;
}

const std::unordered_map<TranslateLanguage, std::string>& Translate::langStringFromEnumDict() {
    if (!langStringFromEnumDict_) langStringFromEnumDict_ = langDict().keysAndObjects();
    return *langStringFromEnumDict_;
}

const std::optional<std::map<std::string, TranslateLanguage>>& Translate::langEnumFromStringDict() {
    // The separate flag is needed because the cached value may itself be none, when codes repeat.
    // Without the flag, a none result would be rebuilt on every read.
    if (!langEnumFromStringDictBuilt_) {
        langEnumFromStringDict_ = pz::pz_reverseKeysAndObjectsDictionary(langStringFromEnumDict());
        langEnumFromStringDictBuilt_ = true;
    }
    return langEnumFromStringDict_;
}

const std::unordered_map<TranslateLanguage, int64_t>& Translate::langIndexDict() {
    if (!langIndexDict_) {
        std::unordered_map<TranslateLanguage, int64_t> positions;
        const auto& all = languages();
        // Example: languages() {0, 1, 5} gives 0→0, 1→1, 5→2. emplace keeps the first position if
        // a language appears twice.
        for (size_t i = 0; i < all.size(); ++i) positions.emplace(all[i], static_cast<int64_t>(i));
        langIndexDict_ = std::move(positions);
    }
    return *langIndexDict_;
}

void Translate::setLangDict(LanguageDict dict) {
    langDict_ = std::move(dict);
}
void Translate::setLanguages(std::vector<TranslateLanguage> languages) {
    languages_ = std::move(languages);
}
void Translate::setLangStringFromEnumDict(std::unordered_map<TranslateLanguage, std::string> dict) {
    langStringFromEnumDict_ = std::move(dict);
}
void Translate::setLangEnumFromStringDict(
    std::optional<std::map<std::string, TranslateLanguage>> dict) {
    langEnumFromStringDict_ = std::move(dict);
    // The setter marks the table as built, so a none given here stays none and is never replaced
    // by a rebuilt table.
    langEnumFromStringDictBuilt_ = true;
}
void Translate::setLangIndexDict(std::unordered_map<TranslateLanguage, int64_t> dict) {
    langIndexDict_ = std::move(dict);
}

std::optional<std::string> Translate::languageStringFromEnum(TranslateLanguage language) {
    const auto& table = langStringFromEnumDict();
    auto found = table.find(language);
    // None tells a missing language apart from one whose code is the empty string.
    if (found == table.end()) return std::nullopt;
    return found->second;
}

TranslateLanguage Translate::languageEnumFromString(const std::optional<std::string>& code) {
    const auto& table = langEnumFromStringDict();
    // A missing code and a missing reverse table both fall back to automatic (0).
    if (!code || !table) return kTranslateLanguageAuto;
    auto found = table->find(*code);
    return found == table->end() ? kTranslateLanguageAuto : found->second;
}

int64_t Translate::indexForLanguage(TranslateLanguage language) {
    const auto& table = langIndexDict();
    auto found = table.find(language);
    // A missing language reads as 0, the same as the first position, so callers cannot tell the
    // two apart.
    return found == table.end() ? 0 : found->second;
}

Translate::LanguageDict Translate::tableOf(
    std::initializer_list<std::pair<TranslateLanguage, const char*>> pairs) {
    LanguageDict table(pairs.size());
    // setObject takes the code first and the language as its key.
    for (const auto& [language, code] : pairs) table.setObject(code, language);
    return table;
}

TranslateError Translate::parameterError(const char* message) {
    return TranslateError::errorWithType(kTranslateErrorParameter, message);
}

TranslateError Translate::noServiceError() {
    return TranslateError::errorWithType(kTranslateErrorNoService);
}

void Translate::translate(const std::string& text, const std::string& /*to*/,
                          TranslateCompletion completion) {
    // Empty text gives type 0; any other text gives type 4, whatever the target name.
    if (text.empty()) {
        completion(std::nullopt, parameterError("翻译的文本为空"));
        return;
    }
    completion(std::nullopt, noServiceError());
}

void Translate::ocrAndTranslate(const Image& image, TranslateLanguage from, TranslateLanguage to,
                                OcrSuccess ocrSuccess, OcrAndTranslateCompletion completion) {
    runOcrAndTranslate(*this, image, from, to, std::move(ocrSuccess), std::move(completion),
                       nullptr);
}

void Translate::runOcrAndTranslate(Translate& engine, const Image& image, TranslateLanguage from,
                                   TranslateLanguage to, OcrSuccess ocrSuccess,
                                   OcrAndTranslateCompletion completion, DirectResult direct) {
    // Every copy of done shares one held completion, so the OCR callback and the translate
    // callback together reach the caller at most once.
    auto done = once(std::move(completion));
    // A null image ends the flow before ocr, and ocrSuccess is not called.
    if (!image) {
        done(std::nullopt, std::nullopt, parameterError("图片为空"));
        return;
    }
    // If the engine is not owned by a shared_ptr, weak is empty. The flow then ends with type 1
    // after a successful OCR.
    std::weak_ptr<Translate> weak = engine.weak_from_this();
    // An OCR that answers twice is heard once.
    engine.ocr(
        image, from, to,
        once(OcrCompletion([weak, from, to, ocrSuccess, done, direct](
                               std::optional<OCRResult> result,
                               std::optional<TranslateError> error) {
            if (!result) {
                // An OCR that returns neither a result nor an error is reported as type 2.
                if (!error)
                    error = TranslateError::errorWithType(kTranslateErrorApi, "识别结果为空");
                done(std::nullopt, std::nullopt, std::move(error));
                return;
            }
            if (direct) {
                // When direct yields a translation, ocrSuccess hears willTranslate false and no
                // translate request is made.
                if (auto translated = direct(*result)) {
                    HXLog("直接输出翻译结果");
                    if (ocrSuccess) ocrSuccess(*result, false);
                    done(std::move(result), std::move(translated), std::nullopt);
                    return;
                }
            }
            // ocrSuccess hears willTranslate true before the translate request is made.
            if (ocrSuccess) ocrSuccess(*result, true);
            // Whoever heard ocrSuccess may have let the engine go.
            auto self = weak.lock();
            if (!self) {
                done(std::move(result), std::nullopt,
                     TranslateError::errorWithType(kTranslateErrorRequest, "翻译引擎已不存在"));
                return;
            }
            // The text is copied before the call because the capture below moves *result. The
            // order in which call arguments are evaluated is unspecified, so reading mergedText in
            // the argument list could see an already emptied result.
            const std::string text = result->mergedText;
            self->translate(
                text, from, to,
                [result = std::move(*result), done](std::optional<TranslateResult> translated,
                                                    std::optional<TranslateError> translateError) {
                    // The captured OCR result is handed back together with whatever the
                    // translation produced, result or error.
                    done(result, std::move(translated), std::move(translateError));
                });
        })));
}

}  // namespace mivora

#pragma once

#include <gdkmm/pixbuf.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/PZOrderedDictionary.h"
#include "translate/engines/OCRResult.h"
#include "translate/engines/TranslateError.h"
#include "translate/engines/TranslateLanguage.h"
#include "translate/engines/TranslateResult.h"

namespace mivora {

// A translator engine: its language table and the requests it answers. Hold engines in a
// shared_ptr: the combined OCR and translation keeps only a weak reference while the OCR runs.
// Main loop only. A completion gets a result and no error, or an error and no result, exactly
// once: at once when the engine answers without a request, on the main loop after a request.
class Translate : public std::enable_shared_from_this<Translate> {
  public:
    using Image = Glib::RefPtr<Gdk::Pixbuf>;
    using LanguageDict = PZOrderedDictionary<TranslateLanguage, std::string>;
    using TranslateCompletion =
        std::function<void(std::optional<TranslateResult>, std::optional<TranslateError>)>;
    // No engine detects languages yet: the first value is always empty.
    using DetectCompletion =
        std::function<void(std::optional<TranslateLanguage>, std::optional<TranslateError>)>;
    // The address of an audio rendering.
    using AudioCompletion =
        std::function<void(std::optional<std::string>, std::optional<TranslateError>)>;
    using OcrCompletion =
        std::function<void(std::optional<OCRResult>, std::optional<TranslateError>)>;
    // willTranslate: a separate translation request follows; clear when the OCR result already
    // carries the translation.
    using OcrSuccess = std::function<void(const OCRResult&, bool willTranslate)>;
    using OcrAndTranslateCompletion = std::function<void(
        std::optional<OCRResult>, std::optional<TranslateResult>, std::optional<TranslateError>)>;

    Translate() = default;
    virtual ~Translate() = default;
    Translate(const Translate&) = delete;
    Translate& operator=(const Translate&) = delete;

    // The language tables, each built on its first read and then kept.
    const LanguageDict& langDict();
    // The languages in the table's order, the order a language menu lists them in.
    const std::vector<TranslateLanguage>& languages();
    const std::unordered_map<TranslateLanguage, std::string>& langStringFromEnumDict();
    // None when two languages share a code: then every code reads as language 0.
    const std::optional<std::map<std::string, TranslateLanguage>>& langEnumFromStringDict();
    const std::unordered_map<TranslateLanguage, int64_t>& langIndexDict();

    void setLangDict(LanguageDict dict);
    void setLanguages(std::vector<TranslateLanguage> languages);
    void setLangStringFromEnumDict(std::unordered_map<TranslateLanguage, std::string> dict);
    void setLangEnumFromStringDict(std::optional<std::map<std::string, TranslateLanguage>> dict);
    void setLangIndexDict(std::unordered_map<TranslateLanguage, int64_t> dict);

    // The engine's code of the language; none when its table lacks it.
    std::optional<std::string> languageStringFromEnum(TranslateLanguage language);
    // The language of a code; 0 for a code the table lacks, or none.
    TranslateLanguage languageEnumFromString(const std::optional<std::string>& code);
    // The language's position in languages(); 0 for a language the engine lacks.
    int64_t indexForLanguage(TranslateLanguage language);

    // The stable key the preferences remember the chosen engine by.
    virtual std::string identifier() const = 0;
    virtual std::string name() const = 0;
    // The address of the engine's translator web page; empty when not configured.
    virtual std::string link() const = 0;
    // A new table of language to the engine's code, in the engine's order.
    virtual LanguageDict supportLanguagesDictionary() const = 0;

    virtual void translate(const std::string& text, TranslateLanguage from, TranslateLanguage to,
                           TranslateCompletion completion) = 0;
    // A target given by its display name in the settings store's translate-to list. Engines
    // without it answer an error of type 4.
    virtual void translate(const std::string& text, const std::string& to,
                           TranslateCompletion completion);
    virtual void detect(const std::string& text, DetectCompletion completion) = 0;
    virtual void audio(const std::string& text, TranslateLanguage from,
                       AudioCompletion completion) = 0;
    virtual void ocr(const Image& image, TranslateLanguage from, TranslateLanguage to,
                     OcrCompletion completion) = 0;
    // OCR, then a translation of the recognised text from `from` to `to`. ocrSuccess hears the
    // OCR result first; the completion is called exactly once, also when the engine goes away
    // before the translation (the OCR result, no translation and an error).
    virtual void ocrAndTranslate(const Image& image, TranslateLanguage from, TranslateLanguage to,
                                 OcrSuccess ocrSuccess, OcrAndTranslateCompletion completion);

  protected:
    // A table from a literal list of language and code pairs.
    static LanguageDict tableOf(
        std::initializer_list<std::pair<TranslateLanguage, const char*>> pairs);
    // The errors every engine answers with.
    static TranslateError parameterError(const char* message);
    static TranslateError noServiceError();
    // Wraps a completion so that only its first call goes through.
    template <class... Args>
    static std::function<void(Args...)> once(std::function<void(Args...)> completion) {
        auto held = std::make_shared<std::function<void(Args...)>>(std::move(completion));
        return [held](Args... args) {
            if (auto fn = std::exchange(*held, nullptr)) fn(std::move(args)...);
        };
    }
    // A translation made from an OCR result that already carries one; none when a separate
    // translation is needed.
    using DirectResult = std::function<std::optional<TranslateResult>(const OCRResult&)>;
    // The combined flow: OCR through engine.ocr, then the result used directly when direct gives
    // one, else translated by the engine if it still exists.
    static void runOcrAndTranslate(Translate& engine, const Image& image, TranslateLanguage from,
                                   TranslateLanguage to, OcrSuccess ocrSuccess,
                                   OcrAndTranslateCompletion completion, DirectResult direct);

  private:
    std::optional<LanguageDict> langDict_;
    std::optional<std::vector<TranslateLanguage>> languages_;
    std::optional<std::unordered_map<TranslateLanguage, std::string>> langStringFromEnumDict_;
    bool langEnumFromStringDictBuilt_ = false;
    std::optional<std::map<std::string, TranslateLanguage>> langEnumFromStringDict_;
    std::optional<std::unordered_map<TranslateLanguage, int64_t>> langIndexDict_;
};

}  // namespace mivora

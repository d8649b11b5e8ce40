#pragma once

#include "translate/engines/Translate.h"

namespace mivora {

// The Youdao language table with no service behind it: text requests answer type 4, audio
// type 3. Its combined OCR and translation uses an OCR result that already carries the
// translation directly.
class YoudaoTranslate : public Translate {
  public:
    using Translate::translate;

    std::string identifier() const override { return "youdao"; }
    std::string name() const override { return "有道翻译"; }
    std::string link() const override;
    LanguageDict supportLanguagesDictionary() const override;

    void translate(const std::string& text, TranslateLanguage from, TranslateLanguage to,
                   TranslateCompletion completion) override;
    void detect(const std::string& text, DetectCompletion completion) override;
    void audio(const std::string& text, TranslateLanguage from,
               AudioCompletion completion) override;
    void ocr(const Image& image, TranslateLanguage from, TranslateLanguage to,
             OcrCompletion completion) override;
    void ocrAndTranslate(const Image& image, TranslateLanguage from, TranslateLanguage to,
                         OcrSuccess ocrSuccess, OcrAndTranslateCompletion completion) override;

    // The translation an OCR result carries, used when the requested target is 0 or the
    // result's own, and the result is not Chinese or English text without a blank; none when a
    // separate translation is needed.
    static std::optional<TranslateResult> directResult(const OCRResult& result,
                                                       TranslateLanguage to);
};

}  // namespace mivora

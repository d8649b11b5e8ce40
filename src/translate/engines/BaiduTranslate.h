#pragma once

#include "translate/engines/Translate.h"

namespace mivora {

// Translates text through the general translation service; no detection, audio or OCR.
class BaiduTranslate : public Translate {
  public:
    using Translate::translate;

    std::string identifier() const override { return "baidu"; }
    std::string name() const override { return "百度翻译"; }
    std::string link() const override;
    LanguageDict supportLanguagesDictionary() const override;

    // The source sent is always "auto"; the result carries the languages given. A target the
    // table lacks is refused before any request.
    void translate(const std::string& text, TranslateLanguage from, TranslateLanguage to,
                   TranslateCompletion completion) override;
    // The target by its display name in the settings store's translate-to list.
    void translate(const std::string& text, const std::string& to,
                   TranslateCompletion completion) override;
    void detect(const std::string& text, DetectCompletion completion) override;
    void audio(const std::string& text, TranslateLanguage from,
               AudioCompletion completion) override;
    void ocr(const Image& image, TranslateLanguage from, TranslateLanguage to,
             OcrCompletion completion) override;
};

}  // namespace mivora

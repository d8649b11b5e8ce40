#pragma once

#include "translate/engines/Translate.h"

namespace mivora {

// The Microsoft language table with no service behind it: every request that passes the input
// guards answers type 4.
class MicrosoftTranslate : public Translate {
  public:
    using Translate::translate;

    std::string identifier() const override { return "microsoft"; }
    std::string name() const override { return "微软翻译"; }
    std::string link() const override;
    LanguageDict supportLanguagesDictionary() const override;

    void translate(const std::string& text, TranslateLanguage from, TranslateLanguage to,
                   TranslateCompletion completion) override;
    void detect(const std::string& text, DetectCompletion completion) override;
    void audio(const std::string& text, TranslateLanguage from,
               AudioCompletion completion) override;
    void ocr(const Image& image, TranslateLanguage from, TranslateLanguage to,
             OcrCompletion completion) override;
};

}  // namespace mivora

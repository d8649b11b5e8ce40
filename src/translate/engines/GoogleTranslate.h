#pragma once

#include <memory>

#include "translate/engines/Translate.h"
#include "translate/engines/YoudaoTranslate.h"

namespace mivora {

// The Google language table with no service behind it: text requests answer type 4, and OCR
// goes to a Youdao engine of its own, made on the first OCR request.
class GoogleTranslate : public Translate {
  public:
    using Translate::translate;

    std::string identifier() const override { return isCN_ ? "google_cn" : "google"; }
    std::string name() const override { return isCN_ ? "谷歌翻译(国内)" : "谷歌翻译"; }
    std::string link() const override;
    LanguageDict supportLanguagesDictionary() const override;

    void translate(const std::string& text, TranslateLanguage from, TranslateLanguage to,
                   TranslateCompletion completion) override;
    void detect(const std::string& text, DetectCompletion completion) override;
    void audio(const std::string& text, TranslateLanguage from,
               AudioCompletion completion) override;
    void ocr(const Image& image, TranslateLanguage from, TranslateLanguage to,
             OcrCompletion completion) override;

    const std::shared_ptr<YoudaoTranslate>& youdao();
    void setYoudao(std::shared_ptr<YoudaoTranslate> youdao) { youdao_ = std::move(youdao); }
    bool isCN() const { return isCN_; }
    void setIsCN(bool isCN) { isCN_ = isCN; }

  private:
    std::shared_ptr<YoudaoTranslate> youdao_;
    bool isCN_ = false;
};

}  // namespace mivora

/*
 * GoogleTranslate supplies a language table and a web address chosen by isCN_, but answers text
 * translation, detection and audio only with errors, synchronously. OCR is passed on to a
 * YoudaoTranslate, either one given through setYoudao or one created on the first OCR request and
 * kept in youdao_.
 */
#include "translate/engines/GoogleTranslate.h"

#include "core/net/ServiceKeys.h"
#include "core/storage/ServiceSettings.h"

namespace mivora {

std::string GoogleTranslate::link() const {
    // isCN_ picks which of two settings keys supplies the address, matching the identifier and
    // name it also switches.
    return ServiceSettings::shared().value(isCN_ ? service_keys::kGoogleCnTranslateWebUrl
                                                 : service_keys::kGoogleTranslateWebUrl);
}

Translate::LanguageDict GoogleTranslate::supportLanguagesDictionary() const {
    // Here language 0 maps to "auto" rather than an empty code, so a lookup of 0 sends "auto".
    return tableOf({
        {0, "auto"}, {1, "zh-CN"}, {2, "zh-TW"}, {5, "en"},    {30, "af"},  {58, "sq"},
        {59, "am"},  {11, "ar"},   {60, "hy"},   {61, "az"},   {63, "eu"},  {64, "be"},
        {62, "bn"},  {31, "bs"},   {19, "bg"},   {32, "ca"},   {65, "ceb"}, {95, "ny"},
        {66, "co"},  {33, "hr"},   {23, "cs"},   {21, "da"},   {17, "nl"},  {67, "eo"},
        {20, "et"},  {68, "tl"},   {22, "fi"},   {8, "fr"},    {69, "fy"},  {70, "gl"},
        {71, "ka"},  {14, "de"},   {16, "el"},   {72, "gu"},   {35, "ht"},  {73, "ha"},
        {74, "haw"}, {36, "iw"},   {37, "hi"},   {114, "hmn"}, {27, "hu"},  {75, "is"},
        {76, "ig"},  {29, "id"},   {77, "ga"},   {15, "it"},   {6, "ja"},   {78, "jw"},
        {79, "kn"},  {80, "kk"},   {81, "km"},   {7, "ko"},    {82, "ku"},  {83, "ky"},
        {84, "lo"},  {85, "la"},   {41, "lv"},   {42, "lt"},   {86, "lb"},  {87, "mk"},
        {88, "mg"},  {43, "ms"},   {89, "ml"},   {44, "mt"},   {90, "mi"},  {91, "mr"},
        {92, "mn"},  {93, "my"},   {94, "ne"},   {45, "no"},   {96, "ps"},  {46, "fa"},
        {18, "pl"},  {13, "pt"},   {97, "pa"},   {24, "ro"},   {12, "ru"},  {98, "sm"},
        {99, "gd"},  {115, "sr"},  {100, "st"},  {101, "sn"},  {102, "sd"}, {103, "si"},
        {50, "sk"},  {25, "sl"},   {104, "so"},  {9, "es"},    {105, "su"}, {39, "sw"},
        {26, "sv"},  {106, "tg"},  {107, "ta"},  {108, "te"},  {10, "th"},  {53, "tr"},
        {54, "uk"},  {55, "ur"},   {109, "uz"},  {28, "vi"},   {56, "cy"},  {110, "xh"},
        {111, "yi"}, {112, "yo"},  {113, "zu"},
    });
}

void GoogleTranslate::translate(const std::string& text, TranslateLanguage /*from*/,
                                TranslateLanguage /*to*/, TranslateCompletion completion) {
    // Empty text gives type 0 and any other text type 4; from and to are not examined.
    completion(std::nullopt, text.empty() ? parameterError("翻译的文本为空") : noServiceError());
}

void GoogleTranslate::detect(const std::string& text, DetectCompletion completion) {
    completion(std::nullopt,
               text.empty() ? parameterError("识别语言的文本为空") : noServiceError());
}

void GoogleTranslate::audio(const std::string& text, TranslateLanguage /*from*/,
                            AudioCompletion completion) {
    completion(std::nullopt,
               text.empty() ? parameterError("获取音频的文本为空") : noServiceError());
}

void GoogleTranslate::ocr(const Image& image, TranslateLanguage from, TranslateLanguage to,
                          OcrCompletion completion) {
    // A null image is refused here, so no Youdao engine is created just to reject it.
    if (!image) return completion(std::nullopt, parameterError("图片为空"));
    // from, to and the completion are passed on unchanged, so when and how the completion is
    // called is up to the YoudaoTranslate.
    youdao()->ocr(image, from, to, std::move(completion));
}

const std::shared_ptr<YoudaoTranslate>& GoogleTranslate::youdao() {
    // setYoudao(nullptr) clears the held engine, so the next call creates a fresh one. The
    // returned reference stays valid only until youdao_ is replaced.
    if (!youdao_) youdao_ = std::make_shared<YoudaoTranslate>();
    return youdao_;
}

}  // namespace mivora

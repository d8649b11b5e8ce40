/*
 * MicrosoftTranslate supplies a language table and a web address read from the settings store.
 * Every request it receives is answered at once, with no network request. Empty text or a null
 * image gives type 0, and anything else gives type 4.
 */
#include "translate/engines/MicrosoftTranslate.h"

#include "core/net/ServiceKeys.h"
#include "core/storage/ServiceSettings.h"

namespace mivora {

std::string MicrosoftTranslate::link() const {
    return ServiceSettings::shared().value(service_keys::kMicrosoftTranslateWebUrl);
}

Translate::LanguageDict MicrosoftTranslate::supportLanguagesDictionary() const {
    // Language 0 maps to an empty code. Some entries use script or regional forms; for example,
    // 115 maps to "sr-Cyrl".
    return tableOf({
        {0, ""},     {1, "zh-Hans"}, {2, "zh-Hant"}, {5, "en"},  {11, "ar"},       {20, "et"},
        {19, "bg"},  {18, "pl"},     {21, "da"},     {14, "de"}, {12, "ru"},       {8, "fr"},
        {22, "fi"},  {7, "ko"},      {17, "nl"},     {23, "cs"}, {13, "pt"},       {6, "ja"},
        {26, "sv"},  {25, "sl"},     {10, "th"},     {9, "es"},  {16, "el"},       {27, "hu"},
        {15, "it"},  {28, "vi"},     {3, "yue"},     {24, "ro"}, {30, "af"},       {62, "bn"},
        {31, "bs"},  {32, "ca"},     {33, "hr"},     {34, "fj"}, {68, "fil"},      {35, "ht"},
        {36, "he"},  {37, "hi"},     {38, "mww"},    {75, "is"}, {29, "id"},       {39, "sw"},
        {40, "tlh"}, {41, "lv"},     {42, "lt"},     {88, "mg"}, {43, "ms"},       {44, "mt"},
        {45, "nb"},  {46, "fa"},     {47, "otq"},    {98, "sm"}, {115, "sr-Cyrl"}, {50, "sk"},
        {51, "ty"},  {107, "ta"},    {108, "te"},    {52, "to"}, {53, "tr"},       {54, "uk"},
        {55, "ur"},  {56, "cy"},     {57, "yua"},
    });
}

void MicrosoftTranslate::translate(const std::string& text, TranslateLanguage /*from*/,
                                   TranslateLanguage /*to*/, TranslateCompletion completion) {
    // from and to are ignored. Only the text's emptiness chooses between type 0 and type 4.
    completion(std::nullopt, text.empty() ? parameterError("翻译的文本为空") : noServiceError());
}

void MicrosoftTranslate::detect(const std::string& text, DetectCompletion completion) {
    completion(std::nullopt,
               text.empty() ? parameterError("识别语言的文本为空") : noServiceError());
}

void MicrosoftTranslate::audio(const std::string& text, TranslateLanguage /*from*/,
                               AudioCompletion completion) {
    completion(std::nullopt,
               text.empty() ? parameterError("获取音频的文本为空") : noServiceError());
}

void MicrosoftTranslate::ocr(const Image& image, TranslateLanguage /*from*/,
                             TranslateLanguage /*to*/, OcrCompletion completion) {
    // A null image gives type 0. Any other image gives type 4.
    completion(std::nullopt, image ? noServiceError() : parameterError("图片为空"));
}

}  // namespace mivora

/*
 * An engine that answers every text, detection, audio and OCR request with an error through its
 * completion, before the method returns, while still offering a language table and a web link read
 * from the service settings. Empty input gets a parameter error. Non-empty text, detection and OCR
 * requests get the no-service error, and audio gets an unsupported error. The combined
 * OCR-and-translate path goes to the shared runOcrAndTranslate helper together with directResult,
 * which decides whether the OCR reply's own per-line translations can stand as the translation
 * result.
 */
#include "translate/engines/YoudaoTranslate.h"

#include "core/Coding.h"
#include "core/net/ServiceKeys.h"
#include "core/storage/ServiceSettings.h"

namespace mivora {

// Read from the settings on each call and not cached, so a changed setting shows up on the next
// call.
std::string YoudaoTranslate::link() const {
    return ServiceSettings::shared().value(service_keys::kYoudaoTranslateWebUrl);
}

Translate::LanguageDict YoudaoTranslate::supportLanguagesDictionary() const {
    // Each pair maps a language value to the code string used by the service; the entries are not
    // in numeric order (90 comes before 89), so look a language up by its value, never by its
    // place in the list.
    return tableOf({
        {0, "auto"}, {1, "zh-CHS"},   {5, "en"},       {3, "yue"},  {6, "ja"},   {7, "ko"},
        {8, "fr"},   {9, "es"},       {13, "pt"},      {15, "it"},  {12, "ru"},  {28, "vi"},
        {14, "de"},  {11, "ar"},      {29, "id"},      {30, "af"},  {31, "bs"},  {19, "bg"},
        {32, "ca"},  {33, "hr"},      {23, "cs"},      {21, "da"},  {17, "nl"},  {20, "et"},
        {34, "fj"},  {22, "fi"},      {16, "el"},      {35, "ht"},  {36, "he"},  {37, "hi"},
        {38, "mww"}, {27, "hu"},      {39, "sw"},      {40, "tlh"}, {41, "lv"},  {42, "lt"},
        {43, "ms"},  {44, "mt"},      {45, "no"},      {46, "fa"},  {18, "pl"},  {47, "otq"},
        {24, "ro"},  {48, "sr-Cyrl"}, {49, "sr-Latn"}, {50, "sk"},  {26, "sv"},  {51, "ty"},
        {10, "th"},  {52, "to"},      {53, "tr"},      {54, "uk"},  {55, "ur"},  {56, "cy"},
        {57, "yua"}, {58, "sq"},      {59, "am"},      {60, "hy"},  {61, "az"},  {62, "bn"},
        {63, "eu"},  {64, "be"},      {65, "ceb"},     {66, "co"},  {67, "eo"},  {68, "tl"},
        {69, "fy"},  {70, "gl"},      {71, "ka"},      {72, "gu"},  {73, "ha"},  {74, "haw"},
        {75, "is"},  {76, "ig"},      {77, "ga"},      {78, "jw"},  {79, "kn"},  {80, "kk"},
        {81, "km"},  {82, "ku"},      {83, "ky"},      {84, "lo"},  {85, "la"},  {86, "lb"},
        {87, "mk"},  {88, "mg"},      {90, "mi"},      {89, "ml"},  {91, "mr"},  {92, "mn"},
        {93, "my"},  {94, "ne"},      {95, "ny"},      {96, "ps"},  {97, "pa"},  {98, "sm"},
        {99, "gd"},  {100, "st"},     {101, "sn"},     {102, "sd"}, {103, "si"}, {104, "so"},
        {105, "su"}, {106, "tg"},     {107, "ta"},     {108, "te"}, {109, "uz"}, {110, "xh"},
        {111, "yi"}, {112, "yo"},     {113, "zu"},
    });
}

void YoudaoTranslate::translate(const std::string& text, TranslateLanguage /*from*/,
                                TranslateLanguage /*to*/, TranslateCompletion completion) {
    // The empty-text check wins over the missing service, so callers can tell bad input apart from
    // an engine with nothing behind it.
    completion(std::nullopt, text.empty() ? parameterError("翻译的文本为空") : noServiceError());
}

void YoudaoTranslate::detect(const std::string& text, DetectCompletion completion) {
    // Same order as translate: an empty text is a parameter error, anything else the no-service
    // error.
    completion(std::nullopt,
               text.empty() ? parameterError("识别语言的文本为空") : noServiceError());
}

void YoudaoTranslate::audio(const std::string& text, TranslateLanguage /*from*/,
                            AudioCompletion completion) {
    // Audio never reports the no-service error: an empty text gives a parameter error, any other
    // text an unsupported-type error.
    if (text.empty()) return completion(std::nullopt, parameterError("获取音频的文本为空"));
    completion(std::nullopt, TranslateError::errorWithType(kTranslateErrorUnsupported,
                                                           "有道翻译不支持获取该语言音频"));
}

void YoudaoTranslate::ocr(const Image& image, TranslateLanguage /*from*/, TranslateLanguage /*to*/,
                          OcrCompletion completion) {
    // The image's boolean test picks the case: an image that tests false gives a parameter error,
    // any other the no-service error.
    completion(std::nullopt, image ? noServiceError() : parameterError("图片为空"));
}

void YoudaoTranslate::ocrAndTranslate(const Image& image, TranslateLanguage from,
                                      TranslateLanguage to, OcrSuccess ocrSuccess,
                                      OcrAndTranslateCompletion completion) {
    // The helper receives directResult bound to the requested target as its way to turn an OCR
    // result straight into a translation; only `to` is captured, by value.
    runOcrAndTranslate(*this, image, from, to, std::move(ocrSuccess), std::move(completion),
                       [to](const OCRResult& result) { return directResult(result, to); });
}

std::optional<TranslateResult> YoudaoTranslate::directResult(const OCRResult& result,
                                                             TranslateLanguage to) {
    // An automatic target accepts whatever target the OCR result reports; any other target must
    // equal it exactly.
    const bool targetMatches = to == kTranslateLanguageAuto || result.to == to;
    const bool chineseOrEnglish =
        result.to == kTranslateLanguageChineseSimplified || result.to == kTranslateLanguageEnglish;
    // Only an ASCII space counts as a blank; tabs and newlines in the merged text do not.
    const bool hasBlank = result.mergedText.find(' ') != std::string::npos;
    // Example: target automatic, result in English, merged text "hello" has no blank, so nullopt;
    // "hello world" would pass. A result in any third language passes with or without a blank, and
    // any target mismatch gives nullopt.
    if (!targetMatches || (chineseOrEnglish && !hasBlank)) return std::nullopt;
    TranslateResult translated;
    translated.text = result.mergedText;
    // The query URL from the settings with the URL-encoded recognised text appended, so the link
    // names the source text rather than its translation.
    translated.link = ServiceSettings::shared().value(service_keys::kYoudaoQueryUrl) +
                      coding::pz_urlencode(result.mergedText);
    translated.from = result.from;
    translated.to = result.to;
    // Lines whose translation is empty are skipped, so normalResults can be shorter than texts and
    // its indices need not match the OCR lines.
    for (const OCRText& text : result.texts)
        if (!text.translatedText.empty()) translated.normalResults.push_back(text.translatedText);
    // raw keeps the OCR reply itself, since no separate translation request took place.
    translated.raw = result.raw;
    return translated;
}

}  // namespace mivora

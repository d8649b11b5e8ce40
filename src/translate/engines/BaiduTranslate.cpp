/*
 * BaiduTranslate turns text into a translation through HXHttpRequestManager's translate request
 * and refuses detection, audio and OCR after checking their input. Both translate overloads first
 * refuse empty text, then find a target code: one from the engine's own language table, the other
 * from LanguageManger's translate-to list by display name. Both then go through the shared request
 * helper, which always sends "auto" as the source. The helper builds a TranslateResult from a
 * reply, or an error of type 1 or 2 from a failure.
 */
#include "translate/engines/BaiduTranslate.h"

#include "core/Log.h"
#include "core/language/LanguageManger.h"
#include "core/net/HXHttpRequestManager.h"
#include "core/net/ServiceKeys.h"
#include "core/storage/ServiceSettings.h"

namespace mivora {

namespace {

// The translate-to list of the settings store.
constexpr int32_t kTranslateToList = 3;

// Sends the request; the completion hears the translation, or why there is none: a failed
// transfer (type 1, with its reason) or a reply without a translation (type 2, with the reply).
void request(const std::string& text, const std::string& toCode, TranslateLanguage from,
             TranslateLanguage to, Translate::TranslateCompletion completion) {
    // The source is always sent as "auto"; from and to are only copied into the result, so the
    // result's languages are the caller's, not the ones the service detected.
    HXHttpRequestManager::sharedHXHttpRequestManager().httpBaiduTranslateRequestWithQ(
        text, "auto", toCode,
        [text, from, to, completion](const std::string& translated) {
            HXLog("划词翻译结果：{}", translated);
            TranslateResult result;
            result.text = text;
            result.from = from;
            result.to = to;
            // The reply becomes the single entry of normalResults, with the original text beside
            // it.
            result.normalResults = {translated};
            completion(std::move(result), std::nullopt);
        },
        [completion](const HXHttpRequestManager::TranslateFailure& failure) {
            HXLog("文本翻译失败！");
            // A failure with transfer details becomes type 1 carrying the transfer reason; any
            // other failure is type 2 carrying the reply text. For example, reply "x" gives the
            // description "<type 2 text>: x".
            if (failure.transfer)
                completion(std::nullopt, TranslateError::errorWithType(kTranslateErrorRequest,
                                                                       failure.transfer->reason));
            else
                completion(std::nullopt,
                           TranslateError::errorWithType(kTranslateErrorApi, failure.replyText));
        });
}

}  // namespace

std::string BaiduTranslate::link() const {
    return ServiceSettings::shared().value(service_keys::kBaiduTranslateWebUrl);
}

Translate::LanguageDict BaiduTranslate::supportLanguagesDictionary() const {
    // Language 0 maps to an empty code, so languageStringFromEnum(0) gives "" rather than none.
    // All codes here are distinct, so the reverse code-to-language table can be built.
    return tableOf({
        {0, ""},     {1, "zh"},   {5, "en"},   {3, "yue"},  {2, "cht"},  {4, "wyw"},
        {6, "jp"},   {7, "kor"},  {8, "fra"},  {9, "spa"},  {10, "th"},  {11, "ara"},
        {12, "ru"},  {13, "pt"},  {14, "de"},  {15, "it"},  {16, "el"},  {17, "nl"},
        {18, "pl"},  {19, "bul"}, {20, "est"}, {21, "dan"}, {22, "fin"}, {23, "cs"},
        {24, "rom"}, {25, "slo"}, {26, "swe"}, {27, "hu"},  {28, "vie"},
    });
}

void BaiduTranslate::translate(const std::string& text, TranslateLanguage from,
                               TranslateLanguage to, TranslateCompletion completion) {
    if (text.empty()) return completion(std::nullopt, parameterError("翻译的文本为空"));
    // The first call builds and caches the engine's language tables.
    auto toCode = languageStringFromEnum(to);
    // A target missing from the table ends with type 3 before any request is made.
    if (!toCode)
        return completion(std::nullopt, TranslateError::errorWithType(kTranslateErrorUnsupported,
                                                                      "百度翻译不支持该目标语言"));
    request(text, *toCode, from, to, std::move(completion));
}

void BaiduTranslate::translate(const std::string& text, const std::string& to,
                               TranslateCompletion completion) {
    if (text.empty()) return completion(std::nullopt, parameterError("翻译的文本为空"));
    // An empty string means the display name is not in list 3. That case is answered as type 0,
    // not type 3.
    std::string toCode =
        LanguageManger::sharedLanguageManger().getLanguageValue(kTranslateToList, to);
    if (toCode.empty()) return completion(std::nullopt, parameterError("无法获取到翻译语音"));
    // Only a display name is known here, so the result reports both languages as automatic.
    request(text, toCode, kTranslateLanguageAuto, kTranslateLanguageAuto, std::move(completion));
}

void BaiduTranslate::detect(const std::string& text, DetectCompletion completion) {
    // The completion is called at once: type 0 for empty text, otherwise type 4.
    completion(std::nullopt,
               text.empty() ? parameterError("识别语言的文本为空") : noServiceError());
}

void BaiduTranslate::audio(const std::string& text, TranslateLanguage /*from*/,
                           AudioCompletion completion) {
    completion(std::nullopt,
               text.empty() ? parameterError("获取音频的文本为空") : noServiceError());
}

void BaiduTranslate::ocr(const Image& image, TranslateLanguage /*from*/, TranslateLanguage /*to*/,
                         OcrCompletion completion) {
    // A null image gives type 0. Any other image gives type 4.
    completion(std::nullopt, image ? noServiceError() : parameterError("图片为空"));
}

}  // namespace mivora

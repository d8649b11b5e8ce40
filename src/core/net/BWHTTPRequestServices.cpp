// The requests to services outside the cloud API: OCR and its token, the translation relay and
// the general translation.
#include <random>

#include "core/Coding.h"
#include "core/Log.h"
#include "core/LogText.h"
#include "core/language/LanguageManger.h"
#include "core/net/BWHTTPRequest.h"
#include "core/net/ResultCode.h"
#include "core/net/UrlText.h"
#include "core/net/ServiceKeys.h"
#include "core/storage/ServiceSettings.h"
#include "platform/Dispatch.h"

namespace mivora {

namespace {

using url::trimSlash;

using nlohmann::json;
namespace keys = service_keys;

// A request that cannot be made fails like any other: later, on the main loop, with a reason.
BWHTTPRequest::Task notConfigured(const char* what, BWHTTPRequest::Failure failure) {
    // Queues the failure on the main loop, so it never runs before this call returns, and hands
    // back a fresh empty task that has no transfer behind it. Code 0 marks that nothing was sent;
    // for example, what "OCR service" gives the reason "OCR service " followed by kNotConfigured.
    HXLog("{}: {}", what, ServiceSettings::kNotConfigured);
    Dispatch::shared().async([failure, what] {
        failure(HttpFailure{0, std::string(what) + " " + ServiceSettings::kNotConfigured});
    });
    return std::make_shared<HttpTask>();
}

// Empty until setTranslateSaltSource gives a source; while it is empty,
// httpBaiduTranslateRequestWithQ falls back to randomSalt.
std::function<std::string()> translateSaltSource;

// One generator, seeded once from random_device, is kept across calls. The distribution includes
// both ends, so the salt is decimal text from "500" to "1000".
std::string randomSalt() {
    static std::mt19937 random{std::random_device{}()};
    return std::to_string(std::uniform_int_distribution<int>(500, 1000)(random));
}

// Error codes of the OCR service for a token it does not accept (invalid, expired).
constexpr int64_t kTokenInvalid = 110;
constexpr int64_t kTokenExpired = 111;

// Callers waiting for the token request in flight; one request serves them all.
std::vector<std::function<void(bool)>> tokenWaiters;

// Only an object reply that has "error_code" can count. Its code is read through
// ResultCode::integerValue, and only 110 or 111 means a refused token. Any other code falls
// through to the ordinary service-error path in recognise.
bool tokenRefused(const json& reply) {
    if (!reply.is_object() || !reply.contains("error_code")) return false;
    auto code = ResultCode::integerValue(reply["error_code"]);
    return code == kTokenInvalid || code == kTokenExpired;
}

// Posts the image as a form with the stored token in the query. mayRenewToken allows exactly one
// renewal: a refused token is cleared, a new one is fetched, and the call runs again with false,
// so a second refusal reaches success as a service error instead of looping.
void recognise(const std::string& image, BWHTTPRequest::Success success,
               BWHTTPRequest::Failure failure, bool mayRenewToken) {
    auto& language = LanguageManger::sharedLanguageManger();
    HttpRequest request;
    request.method = HttpRequest::Method::Post;
    request.url = trimSlash(ServiceSettings::shared().value(keys::kOcrServiceUrl)) +
                  "/rest/2.0/ocr/v1/general_basic";
    // With no stored token an empty access_token is sent; the service refuses it, which sets off
    // the renewal when mayRenewToken is true.
    request.query = {{"access_token", language.accessToken().value_or("")}};
    request.body = HttpRequest::Body::Form;
    request.form = {{"image", image}};
    const std::string from = language.orcFromLanguage();
    // "auto" asks the service to detect the language; any other code is sent unchanged as
    // language_type.
    if (from == "auto")
        request.form.emplace_back("detect_language", "true");
    else
        request.form.emplace_back("language_type", from);
    request.timeoutSeconds = BWHTTPRequest::requestTimeout();
    HttpClient::shared().fetchJson(
        request,
        [image, success, failure, mayRenewToken](json reply) {
            if (mayRenewToken && tokenRefused(reply)) {
                // The refused token is cleared first, so that if renewal fails, later calls find
                // no token and fetch one instead of reusing the refused one.
                LanguageManger::sharedLanguageManger().setAccessToken(std::nullopt);
                // Joins a token request that is already in flight, if there is one, rather than
                // sending another.
                BWHTTPRequest::getBaiduOcrToken([image, success, failure](bool ok) {
                    if (ok) return recognise(image, success, failure, false);
                    HXLog("识别失败");
                    failure(HttpFailure{0, "OCR token unavailable"});
                });
                return;
            }
            // A service error still reaches success below; only the log line differs.
            if (const auto error = BWHTTPRequest::ocrServiceError(reply)) {
                // A quota or key problem is no empty picture.
                HXLog("识别失败 {} {}", log::clip(error->code), log::clip(error->message));
            } else {
                HXLog("识别成功---{}", log::clip(reply.dump()));
            }
            success(reply);
        },
        [failure](HttpFailure f) {
            HXLog("识别失败");
            failure(f);
        });
}

}  // namespace

// When the URL, key or secret is missing, done gets false later through notConfigured, and it is
// not added to the waiters.
BWHTTPRequest::Task BWHTTPRequest::getBaiduOcrToken(std::function<void(bool ok)> done) {
    auto& settings = ServiceSettings::shared();
    std::string url = settings.value(keys::kOcrServiceUrl);
    std::string id = settings.value(keys::kOcrApiKey);
    std::string secret = settings.value(keys::kOcrSecretKey);
    if (url.empty() || id.empty() || secret.empty()) {
        HXLog("请求百度ocr token失败");
        return notConfigured("OCR service", [done](const HttpFailure&) {
            if (done) done(false);
        });
    }
    // Token requests are merged: the first caller sends the request, and later callers, while the
    // list is not empty, only wait. For example, two calls made before the reply send one request,
    // and both get the same ok.
    tokenWaiters.push_back(std::move(done));
    // A caller that joins gets an empty task of its own, not the shared request's task.
    if (tokenWaiters.size() > 1) return std::make_shared<HttpTask>();
    auto finish = [](bool ok) {
        // The list is taken and emptied before any waiter runs. A waiter that asks for a token
        // again then starts a new request instead of being added to the list being drained.
        auto waiting = std::move(tokenWaiters);
        tokenWaiters.clear();
        for (auto& w : waiting)
            if (w) w(ok);
    };
    HttpRequest request;
    request.url = trimSlash(url) + "/oauth/2.0/token";
    request.query = {
        {"grant_type", "client_credentials"}, {"client_id", id}, {"client_secret", secret}};
    request.headers = {{"Content-Type", "application/json"}, {"Accept", "application/json"}};
    request.timeoutSeconds = requestTimeout();
    return HttpClient::shared().fetchJson(
        request,
        [finish](json reply) {
            // A reply that is not an object, or whose access_token is missing, not a string or
            // empty, counts as failure; a token is stored only when it is a non-empty string.
            auto token = reply.is_object() ? reply.find("access_token") : reply.end();
            if (token == reply.end() || !token->is_string() || token->get<std::string>().empty()) {
                HXLog("请求百度ocr token失败");
                return finish(false);
            }
            LanguageManger::sharedLanguageManger().setAccessToken(token->get<std::string>());
            finish(true);
        },
        [finish](HttpFailure) {
            HXLog("请求百度ocr token失败");
            finish(false);
        });
}

// Only the URL is checked here. Missing keys matter only when a token has to be fetched, and they
// then end in the "OCR token unavailable" failure.
BWHTTPRequest::Task BWHTTPRequest::baiduCharacterRecognitionWithImageUrlcode(
    const std::string& image, Success success, Failure failure) {
    if (ServiceSettings::shared().value(keys::kOcrServiceUrl).empty())
        return notConfigured("OCR service", failure);
    auto token = LanguageManger::sharedLanguageManger().accessToken();
    if (token && !token->empty()) {
        recognise(image, std::move(success), std::move(failure), true);
        return std::make_shared<HttpTask>();
    }
    // No token yet (the launch request failed or has not answered): fetch one first.
    return getBaiduOcrToken([image, success, failure](bool ok) {
        // A freshly fetched token is not renewed again if refused, hence false.
        if (ok) return recognise(image, success, failure, false);
        HXLog("识别失败");
        failure(HttpFailure{0, "OCR token unavailable"});
    });
}

// A reply with "words_result" is never an error, even if it also has error fields. For example,
// {"error_code":110,"error_msg":"x"} gives code "110" and message "x"; {"error_msg":5} gives an
// error whose code and message are both "".
std::optional<BWHTTPRequest::OcrServiceError> BWHTTPRequest::ocrServiceError(const json& reply) {
    if (!reply.is_object() || reply.contains("words_result")) return std::nullopt;
    const auto code = reply.find("error_code");
    const auto message = reply.find("error_msg");
    if (code == reply.end() && message == reply.end()) return std::nullopt;
    OcrServiceError error;
    // A code that is no number or text is not spelled out (nor dumped, however deep it is).
    if (code != reply.end() && code->is_string()) error.code = code->get<std::string>();
    // dump writes a number as JSON text, so 110 becomes "110".
    if (code != reply.end() && code->is_number()) error.code = code->dump();
    if (message != reply.end() && message->is_string()) error.message = message->get<std::string>();
    return error;
}

// from is not sent; the relay gets only the target language. The key travels in the JSON body, and
// the request goes through requestPostWithURL with the full relay URL.
BWHTTPRequest::Task BWHTTPRequest::httpGoogleTranslateRequestWithQ(const std::string& q,
                                                                   const std::string& /*from*/,
                                                                   const std::string& to,
                                                                   Success success,
                                                                   Failure failure) {
    auto& settings = ServiceSettings::shared();
    std::string relay = settings.value(keys::kTranslateRelayUrl);
    std::string key = settings.value(keys::kTranslateApiKey);
    if (relay.empty() || key.empty()) return notConfigured("translation relay", failure);
    json body = {{"q", q}, {"format", "text"}, {"model", "base"}, {"target", to}, {"key", key}};
    return requestPostWithURL(trimSlash(relay) + "/translate/gTranslateV2", body,
                              std::move(success), std::move(failure));
}

void BWHTTPRequest::setTranslateSaltSource(std::function<std::string()> source) {
    translateSaltSource = std::move(source);
}

// The sign is the hx_md5 of appId, q, salt and the secret joined with no separator. For example,
// appId "a", q "hi" and salt "500" hash "ahi500" followed by the secret.
std::string BWHTTPRequest::generateSignWithBaiduDict(const std::string& appId, const std::string& q,
                                                     const std::string& salt) {
    return coding::hx_md5(appId + q + salt +
                          ServiceSettings::shared().value(keys::kBaiduTranslateSecret));
}

BWHTTPRequest::Task BWHTTPRequest::httpBaiduTranslateRequestWithQ(const std::string& q,
                                                                  const std::string& from,
                                                                  const std::string& to,
                                                                  Success success,
                                                                  Failure failure) {
    auto& settings = ServiceSettings::shared();
    std::string url = settings.value(keys::kBaiduTranslateUrl);
    std::string appId = settings.value(keys::kBaiduTranslateAppId);
    // All three settings are required; the secret is read again inside generateSignWithBaiduDict.
    if (url.empty() || appId.empty() || settings.value(keys::kBaiduTranslateSecret).empty())
        return notConfigured("general translation", failure);
    // The salt is drawn once and used both in the form and in the sign, so the two match.
    std::string salt = translateSaltSource ? translateSaltSource() : randomSalt();
    HttpRequest request;
    request.method = HttpRequest::Method::Post;
    request.url = trimSlash(url) + "/api/trans/vip/translate";
    request.body = HttpRequest::Body::Form;
    request.form = {{"q", q},       {"from", from},
                    {"to", to},     {"appid", appId},
                    {"salt", salt}, {"sign", generateSignWithBaiduDict(appId, q, salt)}};
    request.timeoutSeconds = requestTimeout();
    // The reply is not inspected here, so a service error also reaches success;
    // HXHttpRequestManager::translationInReply is what tells the two cases apart.
    return HttpClient::shared().fetchJson(
        request,
        [success](json reply) {
            HXLog("翻译成功---{}", log::clip(reply.dump()));
            success(reply);
        },
        [failure](HttpFailure f) {
            HXLog("翻译失败失败");
            failure(f);
        });
}

}  // namespace mivora

/*
 * Holds the base URL chosen by the host race, and the gate that makes cloud requests wait for it,
 * and builds requests to the cloud API and to the local chat service through the shared
 * HttpClient. beginChoosingBaseUrl raises choosing_, whenBaseUrlChosen queues closures while it is
 * up, and setBaseUrl stores the URL, even when there is none, lowers the flag and runs the queue
 * in order. The URL-building methods read baseUrl_ directly, without waiting. The translation
 * wrapper turns the raw reply from BWHTTPRequest into text or a TranslateFailure, then posts usage
 * statistics.
 */
#include "core/net/HXHttpRequestManager.h"

#include <utility>

#include "core/Coding.h"
#include "core/HXUserInfoData.h"
#include "core/Log.h"
#include "core/LogText.h"
#include "core/net/BWHTTPRequest.h"
#include "core/net/ServiceKeys.h"
#include "core/storage/ServiceSettings.h"

namespace mivora {

namespace {

using nlohmann::json;

// The accepted content types shared by twin and the statistics request.
std::vector<std::string> twinTypes() {
    return {"application/json", "text/json", "text/javascript", "text/html", "text/plain"};
}

}  // namespace

HXHttpRequestManager& HXHttpRequestManager::sharedHXHttpRequestManager() {
    // Because the instance is never destroyed, references to it stay valid even during static
    // destruction.
    static HXHttpRequestManager* shared = new HXHttpRequestManager();  // never destroyed
    return *shared;
}

void HXHttpRequestManager::setBaseUrl(std::optional<std::string> url) {
    baseUrl_ = std::move(url);
    // The flag is lowered before the queue runs, so a queued closure that calls whenBaseUrlChosen
    // runs at once.
    choosing_ = false;
    // std::exchange leaves waiting_ empty first; a race started from inside a closure therefore
    // queues into a fresh list rather than the one being run.
    auto waiting = std::exchange(waiting_, {});
    for (auto& send : waiting) send();
}

// When no race is running, send runs synchronously inside this call.
void HXHttpRequestManager::whenBaseUrlChosen(std::function<void()> send) {
    if (choosing_)
        waiting_.push_back(std::move(send));
    else
        send();
}

void HXHttpRequestManager::sendMessageBots(const std::optional<std::string>& text,
                                           std::function<void(bool delivered)> done) {
    std::string url = ServiceSettings::shared().value(service_keys::kLocalChatUrl);
    if (url.empty()) url = service_keys::kDefaultLocalChatUrl;
    HttpRequest request;
    request.method = HttpRequest::Method::Post;
    request.url = url;
    request.body = HttpRequest::Body::Json;
    // A missing serial number or missing text is sent as "". mouseInfoItem() is dereferenced
    // without a check.
    request.json = {
        {"snr", HXUserInfoData::sharedHXUserInfoData().mouseInfoItem()->sn.value_or("")},
        {"cmd", "voicetext"},
        {"data", text.value_or("")}};
    request.headers = {{"Content-Type", "application/json;charset=utf-8"}};
    request.acceptedTypes = {"application/json;charset=utf-8", "text/json", "text/javascript",
                             "text/html", "text/plain"};
    HttpClient::shared().fetchJson(
        request,
        [done](json reply) {
            HXLog("发送消息给 chatWisp成功---{}", log::clip(reply.dump()));
            // Any JSON reply counts as delivered, whatever it says.
            if (done) done(true);
        },
        [done](HttpFailure failure) {
            HXLog("发送消息给 chatWisp失败---{}", failure.reason);
            if (done) done(false);
        });
}

void HXHttpRequestManager::twin(HttpRequest request, Success success, Failure failure) {
    // Replaces whatever accepted types the caller set.
    request.acceptedTypes = twinTypes();
    HttpClient::shared().fetchJson(
        request, [success](json reply) { success(reply); },
        [failure](HttpFailure f) {
            HXLog("请求失败---{}", f.reason);
            failure(f);
        });
}

void HXHttpRequestManager::getMainAppConfigLanguse(const std::string& languageCode, Success success,
                                                   Failure failure) {
    HttpRequest request;
    // With no base URL chosen, the URL is just the path.
    request.url = baseUrl_.value_or("") + "/api-product/internationalization/mainAppIdJson";
    request.query = {{"languageCode", languageCode}, {"appId", BWHTTPRequest::kAppId}};
    twin(std::move(request), std::move(success), std::move(failure));
}

void HXHttpRequestManager::getAppUILanguse(Success success, Failure failure) {
    HttpRequest request;
    request.url = baseUrl_.value_or("") + "/api-product/applicationLanguage/mainAppIdLanguages";
    request.query = {{"appId", BWHTTPRequest::kAppId}};
    twin(std::move(request), std::move(success), std::move(failure));
}

void HXHttpRequestManager::checkUpdate(const std::map<std::string, std::string>& parameters,
                                       Success success, Failure failure) {
    HttpRequest request;
    request.url = baseUrl_.value_or("") + "/api-product/firmwareManagement/compareVersion";
    // std::map keeps the query parameters sorted by key.
    request.query.assign(parameters.begin(), parameters.end());
    twin(std::move(request), std::move(success), std::move(failure));
}

void HXHttpRequestManager::updateDeviceMessage(const std::map<std::string, std::string>& parameters,
                                               Success success, Failure failure) {
    HttpRequest request;
    request.method = HttpRequest::Method::Post;
    request.url = baseUrl_.value_or("") + "/api-product/device/checkDevice";
    request.body = HttpRequest::Body::Json;
    // Becomes a JSON object whose values are all strings.
    request.json = json(parameters);
    twin(std::move(request), std::move(success), std::move(failure));
}

std::shared_ptr<HttpTask> HXHttpRequestManager::httpBaiduTranslateRequestWithQ(
    const std::string& q, const std::string& from, const std::string& to, TranslateSuccess success,
    TranslateFailureHandler failure) {
    auto task = BWHTTPRequest::httpBaiduTranslateRequestWithQ(
        q, from, to,
        [success, failure](const json& reply) {
            // A reply without a translation fails with transfer empty and the dumped reply; a
            // transfer failure has an empty replyText.
            if (auto text = translationInReply(reply)) {
                if (success) success(*text);
            } else if (failure) {
                failure(TranslateFailure{std::nullopt, reply.dump()});
            }
        },
        [failure](const HttpFailure& f) {
            if (failure) failure(TranslateFailure{f, ""});
        });
    // Sent right after the request starts, before any reply, so the count is posted even when the
    // translation fails or is not configured.
    baiduTranslationStatisticsWord(utf16Length(q));
    return task;
}

std::optional<std::string> HXHttpRequestManager::translationInReply(const json& reply) {
    if (!reply.is_object()) return std::nullopt;
    auto results = reply.find("trans_result");
    if (results == reply.end() || !results->is_array() || results->empty()) return std::nullopt;
    auto dst = [](const json& element) -> std::optional<std::string> {
        if (!element.is_object()) return std::nullopt;
        auto found = element.find("dst");
        if (found == element.end() || !found->is_string()) return std::nullopt;
        return found->get<std::string>();
    };
    // A single element gives its "dst" unchanged. Several elements each get a leading line feed,
    // so [{"dst":"a"},{"dst":"b"}] gives "\na\nb". One element without a string "dst" gives none,
    // and so does an empty array.
    if (results->size() == 1) return dst(results->front());
    std::string joined;
    for (const json& element : *results) {
        auto text = dst(element);
        if (!text) return std::nullopt;
        joined += '\n';
        joined += *text;
    }
    return joined;
}

int64_t HXHttpRequestManager::utf16Length(std::string_view text) {
    int64_t units = 0;
    for (size_t i = 0; i < text.size();) {
        auto c = static_cast<unsigned char>(text[i]);
        // The lead byte sets the length: 110xxxxx means two bytes, 1110xxxx three and 11110xxx
        // four; a continuation byte, or 0xF8 and above, gives 0.
        size_t length = c < 0x80           ? 1
                        : (c >> 5) == 0x6  ? 2
                        : (c >> 4) == 0xE  ? 3
                        : (c >> 3) == 0x1E ? 4
                                           : 0;
        // A sequence cut short by the end of the text, or with a byte that is not a continuation
        // byte, falls back to one unit per byte. For example, "a€😀" counts 1+1+2 = 4, and a
        // trailing "\xE2\x82" counts 2.
        bool whole = length > 0 && i + length <= text.size();
        for (size_t k = 1; whole && k < length; ++k)
            whole = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
        if (!whole) length = 1;                   // not UTF-8: one unit per byte
        units += (whole && length == 4) ? 2 : 1;  // four bytes: a surrogate pair
        i += length;
    }
    return units;
}

void HXHttpRequestManager::baiduTranslationStatisticsWord(int64_t count) {
    auto& session = HXUserInfoData::sharedHXUserInfoData();
    HttpRequest request;
    request.method = HttpRequest::Method::Post;
    request.url = baseUrl_.value_or("") + "/api-product/statistics/save";
    request.body = HttpRequest::Body::Json;
    // The request is fire-and-forget; a missing token or serial number is sent as "", and only the
    // log shows the outcome.
    request.json = {{"token", session.userToken.value_or("")},
                    {"sn", session.mouseInfoItem()->sn.value_or("")},
                    {"total", count},
                    {"engines", "BaiDuTranslate"}};
    request.acceptedTypes = twinTypes();
    HttpClient::shared().fetchJson(
        request, [](json reply) { HXLog("统计成功---{}", reply.dump()); },
        [](HttpFailure failure) { HXLog("统计失败---{}", failure.reason); });
}

std::string HXHttpRequestManager::generateSignWithBaiduDict(const std::string& appId,
                                                            const std::string& q,
                                                            const std::string& salt) {
    // Gives exactly the sign BWHTTPRequest builds.
    return BWHTTPRequest::generateSignWithBaiduDict(appId, q, salt);
}

}  // namespace mivora

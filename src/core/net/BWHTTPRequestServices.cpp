// The requests to services outside the cloud API: OCR and its token, the translation relay and
// the general translation.
#include <random>

#include "core/Coding.h"
#include "core/Log.h"
#include "core/net/BWHTTPRequest.h"
#include "core/net/ServiceKeys.h"
#include "core/storage/ServiceSettings.h"
#include "platform/Dispatch.h"

namespace mivora {

namespace {

using nlohmann::json;
namespace keys = service_keys;

std::string trimSlash(std::string url) {
    while (!url.empty() && url.back() == '/') url.pop_back();
    return url;
}

// A request that cannot be made fails like any other: later, on the main loop, with a reason.
BWHTTPRequest::Task notConfigured(const char* what, BWHTTPRequest::Failure failure) {
    HXLog("{}: {}", what, ServiceSettings::kNotConfigured);
    Dispatch::shared().async([failure, what] {
        failure(HttpFailure{0, std::string(what) + " " + ServiceSettings::kNotConfigured});
    });
    return std::make_shared<HttpTask>();
}

}  // namespace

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
    if (url.empty() || appId.empty()) return notConfigured("general translation", failure);
    static std::mt19937 random{std::random_device{}()};
    std::string salt = std::to_string(std::uniform_int_distribution<int>(500, 1000)(random));
    HttpRequest request;
    request.method = HttpRequest::Method::Post;
    request.url = trimSlash(url) + "/api/trans/vip/translate";
    request.body = HttpRequest::Body::Form;
    request.form = {{"q", q},       {"from", from},
                    {"to", to},     {"appid", appId},
                    {"salt", salt}, {"sign", generateSignWithBaiduDict(appId, q, salt)}};
    request.timeoutSeconds = requestTimeout();
    return HttpClient::shared().fetchJson(
        request,
        [success](json reply) {
            HXLog("翻译成功---{}", reply.dump());
            success(reply);
        },
        [failure](HttpFailure f) {
            HXLog("翻译失败失败");
            failure(f);
        });
}

}  // namespace mivora

#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "platform/HttpClient.h"

namespace mivora {

// The cloud API and the outside services. Static operations only; every request runs on the
// main loop through the shared HTTP client and every completion runs there. A reply that
// arrives as JSON goes to success whatever its result code says: judging resp_code is the
// caller's business (ResultCode reads it). A request to the cloud API made while the host race
// runs is sent when the race has chosen the base URL; with none chosen it fails unsent.
class BWHTTPRequest {
  public:
    using Parameters = std::map<std::string, std::string>;
    using Success = std::function<void(const nlohmann::json&)>;
    using Failure = std::function<void(const HttpFailure&)>;
    using Task = std::shared_ptr<HttpTask>;

    static constexpr const char* kProbePath = "/api/api-product/ipBlack/getClientIpAddress";
    static constexpr const char* kAppId = "Pendra-Destop-H5";

    BWHTTPRequest() = delete;

    // Races the candidate hosts once; completion runs on the main loop after the last probe.
    static void getIpAddressWithSuccess(std::function<void()> completion);

    static Task getBaiduOcrToken(std::function<void(bool ok)> done = {});
    // Every JSON reply goes to success, a service error too; such a reply is logged as a
    // failure, and ocrServiceError() tells it apart.
    static Task baiduCharacterRecognitionWithImageUrlcode(const std::string& image, Success success,
                                                          Failure failure);
    // What the OCR service said went wrong: a reply with "error_code" or "error_msg" and no
    // "words_result". code is the code as sent, number or text ("" otherwise), message the
    // message text ("" otherwise).
    struct OcrServiceError {
        std::string code;
        std::string message;
    };
    static std::optional<OcrServiceError> ocrServiceError(const nlohmann::json& reply);
    static Task httpBaiduTranslateRequestWithQ(const std::string& q, const std::string& from,
                                               const std::string& to, Success success,
                                               Failure failure);
    static Task httpGoogleTranslateRequestWithQ(const std::string& q, const std::string& from,
                                                const std::string& to, Success success,
                                                Failure failure);
    static Task checkDeviceOtaUpdateWithParameters(const Parameters& parameters, Success success,
                                                   Failure failure);
    static Task getDeviceTokenWithParameters(const Parameters& parameters, Success success,
                                             Failure failure);
    static Task getAppUILanguseWithSuccess(Success success, Failure failure);
    static Task getAppMainConfigParameters(const std::string& languageCode, Success success,
                                           Failure failure);
    static Task getTabListWithParameters(const Parameters& parameters, Success success,
                                         Failure failure);
    static Task getJsonForDeskTopWithParameters(const Parameters& parameters, Success success,
                                                Failure failure);
    static Task getProductReleaseStatusWithParameters(const Parameters& parameters, Success success,
                                                      Failure failure);
    static Task requestWithURL(const std::string& url, const std::optional<Parameters>& parameters,
                               Success success, Failure failure);
    static Task requestPostWithURL(const std::string& url, const nlohmann::json& parameters,
                                   Success success, Failure failure);
    static std::string generateSignWithBaiduDict(const std::string& appId, const std::string& q,
                                                 const std::string& salt);
    // Where the general translation's salt comes from (a random 500 to 1000 unless a test gives
    // its own; nullptr restores that).
    static void setTranslateSaltSource(std::function<std::string()> source);

    // The time-out of every request of the shared client (30 s); tests shorten it.
    static double requestTimeout();
    static void setRequestTimeout(double seconds);
};

}  // namespace mivora

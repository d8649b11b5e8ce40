#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace mivora {

// The wire format of the semantic dictation service: the checksum URL, the end marker and the
// result replies. Pure functions.
class AiuiProtocol {
  public:
    static constexpr const char* kPath = "/v1/aiui";
    static constexpr std::string_view kEndMarker = "--end--";

    struct Credentials {
        std::string host;
        std::string appId;
        std::string apiKey;
    };

    // A "result" reply with the fields in their shapes.
    struct Result {
        std::string text;
        std::string pgs;
        bool finish = false;
        int64_t type() const;  // 1 "rpl", 2 "apd", 3 finish, else 0
    };

    // The serial number without "-", padded in front with "0" to 32 characters.
    static std::string authId(const std::optional<std::string>& serialNumber);
    // Base64 of the pretty-printed parameter object.
    static std::string param(const std::string& scene, const std::string& authId, bool punctuation);
    // SHA-256 (lower-case hex) of apiKey + curtime + param.
    static std::string checksum(const std::string& apiKey, const std::string& curtime,
                                const std::string& param);
    static std::string connectionUrl(const Credentials& c, const std::string& curtime,
                                     const std::string& param);

    // Nothing for an error code, another action or fields of the wrong shape.
    static std::optional<Result> parseReply(const nlohmann::json& reply);
    // The reply's error code: 0 when it has none, none when it does not read as an integer.
    static std::optional<int64_t> codeOf(const nlohmann::json& reply);
};

}  // namespace mivora

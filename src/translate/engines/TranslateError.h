#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace mivora {

// What went wrong in an engine; the error's code.
using TranslateErrorType = uint64_t;
inline constexpr TranslateErrorType kTranslateErrorParameter = 0;    // bad argument
inline constexpr TranslateErrorType kTranslateErrorRequest = 1;      // request failed
inline constexpr TranslateErrorType kTranslateErrorApi = 2;          // service answered wrongly
inline constexpr TranslateErrorType kTranslateErrorUnsupported = 3;  // language not supported
inline constexpr TranslateErrorType kTranslateErrorNoService = 4;    // no service behind it

// The key of userInfo under which the request that failed is kept.
inline constexpr const char* TranslateErrorRequestKey = "TranslateErrorRequestKey";

// An engine's error, a plain value.
struct TranslateError {
    static constexpr const char* kDomain = "com.zentro.translate";
    static constexpr const char* kLocalizedDescriptionKey = "localizedDescription";

    std::string domain = kDomain;
    int64_t code = 0;
    // An object: the description under kLocalizedDescriptionKey, and the request under
    // TranslateErrorRequestKey when one was given.
    nlohmann::json userInfo = nlohmann::json::object();

    std::string localizedDescription() const;
    std::optional<nlohmann::json> request() const;

    // The description is "<type text>: <message>", the message alone for a type without text,
    // the type text when there is no message, and "未知错误" when both are empty.
    static TranslateError errorWithType(
        TranslateErrorType type, const std::optional<std::string>& message = std::nullopt,
        const std::optional<nlohmann::json>& request = std::nullopt);
    // The fixed text of types 0 to 4; none for any other.
    static std::optional<std::string> typeText(TranslateErrorType type);
};

}  // namespace mivora

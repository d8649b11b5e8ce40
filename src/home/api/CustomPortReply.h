#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

namespace mivora {

// The reply envelope of the local web API: "message", "code", "data", "request", in that order.
struct CustomPortReply {
    static constexpr const char* kSuccessMessage = "获取成功";
    // Answers of ours for what the pages cannot be served; every one has "data" "".
    static constexpr int64_t kUnknownRoute = 404;
    static constexpr const char* kUnknownRouteMessage = "Unknown request";
    static constexpr int64_t kBadParameter = 400;
    static constexpr const char* kBadParameterMessage = "A parameter is not UTF-8 text";
    static constexpr int64_t kNotDone = 500;
    static constexpr const char* kNotDoneMessage = "The operation did not complete";

    std::string message = kSuccessMessage;
    int64_t code = 0;
    nlohmann::ordered_json data = "";
    std::string request;

    static CustomPortReply failure(int64_t code, const char* message, std::string request);

    nlohmann::ordered_json toJson() const;
    // Never throws: bytes that are not UTF-8 (an echoed request, a path, a cloud text) are
    // written as U+FFFD.
    std::string jsonText() const;
};

}  // namespace mivora

/*
 * Builds the local web API reply. failure sets code, message and the echoed request and leaves
 * data as an empty string. toJson writes the four keys in insertion order, which ordered_json
 * keeps.
 */
#include "home/api/CustomPortReply.h"

#include <utility>

namespace mivora {

CustomPortReply CustomPortReply::failure(int64_t code, const char* message, std::string request) {
    CustomPortReply reply;
    reply.code = code;
    reply.message = message;
    reply.request = std::move(request);
    return reply;
}

nlohmann::ordered_json CustomPortReply::toJson() const {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["message"] = message;
    out["code"] = code;
    out["data"] = data;
    out["request"] = request;
    return out;
}

std::string CustomPortReply::jsonText() const {
    return toJson().dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace mivora

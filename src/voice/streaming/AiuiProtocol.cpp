/*
 * Builds the semantic dictation service's connection URL and reads its replies, keeping no state.
 * authId and param produce one param string. checksum and connectionUrl both take that string, so
 * the URL carries exactly the text that was hashed. parseReply turns a reply into a Result whose
 * type() tells the caller how its text relates to earlier ones.
 */
#include "voice/streaming/AiuiProtocol.h"

#include <fmt/format.h>

#include <algorithm>

#include "core/Coding.h"
#include "core/net/ResultCode.h"
#include "platform/HttpClient.h"
#include "voice/streaming/PrettyJson.h"

namespace mivora {

// A finished reply is type 3 whatever its pgs says, so the end of a stream outranks both replacing
// and appending.
int64_t AiuiProtocol::Result::type() const {
    if (finish) return 3;
    if (pgs == "rpl") return 1;
    if (pgs == "apd") return 2;
    return 0;
}

std::string AiuiProtocol::authId(const std::optional<std::string>& serialNumber) {
    std::string id = serialNumber.value_or("");
    id.erase(std::remove(id.begin(), id.end(), '-'), id.end());
    // Ids longer than 32 characters are not cut. For example "ab-cd" becomes "abcd" with 28 zeros
    // in front, and no serial number gives 32 zeros.
    if (id.size() < 32) id.insert(0, 32 - id.size(), '0');
    return id;
}

std::string AiuiProtocol::param(const std::string& scene, const std::string& authId,
                                bool punctuation) {
    // ordered_json keeps the keys in this order, so the same inputs always give the same Base64
    // text and therefore the same checksum.
    nlohmann::ordered_json p;
    p["scene"] = scene;
    p["auth_id"] = authId;
    p["data_type"] = "audio";
    p["result_level"] = "complete";
    p["dwa"] = "wpgs";
    p["ptt"] = punctuation ? "1" : "0";
    return coding::hx_base64EncodeString(PrettyJson::write(p));
}

std::string AiuiProtocol::checksum(const std::string& apiKey, const std::string& curtime,
                                   const std::string& param) {
    return coding::sha256Value(apiKey + curtime + param);
}

std::string AiuiProtocol::connectionUrl(const Credentials& c, const std::string& curtime,
                                        const std::string& param) {
    // The checksum is taken over the param before any encoding. The whole URL is percent-encoded
    // once, after it is assembled.
    std::string url = fmt::format("wss://{}{}?appid={}&checksum={}&curtime={}&param={}&signtype={}",
                                  c.host, std::string(kPath), c.appId,
                                  checksum(c.apiKey, curtime, param), curtime, param, "sha256");
    return HttpClient::percentEncode(url, HttpClient::PercentSet::Query);
}

std::optional<int64_t> AiuiProtocol::codeOf(const nlohmann::json& reply) {
    return ResultCode::of(reply, "code", ResultCode::IfAbsent::Success);
}

std::optional<AiuiProtocol::Result> AiuiProtocol::parseReply(const nlohmann::json& reply) {
    // An unreadable code is none, which also differs from 0, so such a reply is dropped like one
    // with an error code.
    if (!reply.is_object() || codeOf(reply) != 0) return std::nullopt;
    auto action = reply.find("action");
    if (action == reply.end() || *action != "result") return std::nullopt;
    auto data = reply.find("data");
    if (data == reply.end() || !data->is_object()) return std::nullopt;
    auto text = data->find("text");
    if (text == data->end() || !text->is_object()) return std::nullopt;
    Result r;
    // A reply without ws still yields a Result with empty text, but a ws that is not an array
    // rejects the whole reply. Of each word only the first candidate counts.
    if (auto ws = text->find("ws"); ws != text->end()) {
        if (!ws->is_array()) return std::nullopt;
        for (const auto& entry : *ws) {
            if (!entry.is_object()) continue;
            auto cw = entry.find("cw");
            if (cw == entry.end() || !cw->is_array() || cw->empty()) continue;
            const auto& first = cw->front();
            if (!first.is_object()) continue;
            if (auto w = first.find("w"); w != first.end() && w->is_string())
                r.text += w->get<std::string>();
        }
    }
    if (auto pgs = text->find("pgs"); pgs != text->end() && pgs->is_string())
        r.pgs = pgs->get<std::string>();
    // A string or any other type in is_finish reads as false.
    if (auto finish = data->find("is_finish"); finish != data->end())
        r.finish = finish->is_boolean() ? finish->get<bool>()
                                        : finish->is_number() && finish->get<double>() != 0;
    return r;
}

}  // namespace mivora

/*
 * Signs the streaming dictation service's connection URL, writes its audio frames and reads its
 * replies, keeping no state. The date goes into the signature and again into the URL, so both must
 * come from one string. Each frame is pretty-printed JSON whose data object carries status 0, 1 or
 * 2 for first, middle and last. Only the first frame adds the common and business objects.
 */
#include "voice/streaming/IatProtocol.h"

#include <fmt/format.h>
#include <openssl/evp.h>

#include "core/Coding.h"
#include "core/net/ResultCode.h"
#include "platform/HttpClient.h"
#include "voice/streaming/PrettyJson.h"

namespace mivora {

namespace {

// Every byte, NULs included (PCM silence is zeros): the text helpers stop at the first NUL.
std::string base64(const std::vector<uint8_t>& bytes) {
    // EVP_EncodeBlock writes four characters for every three bytes, plus a NUL. For 1280 bytes the
    // buffer holds 1709 characters and n is 1708, which is the length kept.
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes.data(),
                            static_cast<int>(bytes.size()));
    out.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return out;
}

nlohmann::ordered_json audioData(int status, const std::string& audio) {
    nlohmann::ordered_json data;
    data["status"] = status;
    data["format"] = "audio/L16;rate=16000";
    data["encoding"] = "raw";
    data["audio"] = audio;
    return data;
}

// Strings, and every type other than boolean and number, count as false.
bool truthOf(const nlohmann::json& v) {
    if (v.is_boolean()) return v.get<bool>();
    if (v.is_number()) return v.get<double>() != 0;
    return false;
}

}  // namespace

int64_t IatProtocol::Reply::type() const {
    // The last reply is type 3 whatever its pgs says.
    if (last) return 3;
    if (pgs == "rpl") return 1;
    if (pgs == "apd") return 2;
    return 0;
}

std::string IatProtocol::signature(const Credentials& c, const std::string& date) {
    // The three lines follow the order that the headers list in authorization names. The two must
    // change together.
    std::string origin =
        fmt::format("host: {}\ndate: {}\nGET {} HTTP/1.1", c.host, date, std::string(kPath));
    return coding::hmacSHA256WithSecret(c.apiSecret, origin);
}

std::string IatProtocol::authorization(const Credentials& c, const std::string& date) {
    std::string origin =
        fmt::format(R"(api_key="{}", algorithm="{}", headers="{}", signature="{}")", c.apiKey,
                    "hmac-sha256", "host date request-line", signature(c, date));
    return coding::hx_base64EncodeString(origin);
}

std::string IatProtocol::signedUrl(const Credentials& c, const std::string& date) {
    // The URL is assembled raw and then percent-encoded once as a whole, so no part is encoded
    // twice.
    std::string url = fmt::format("wss://{}{}?authorization={}&date={}&host={}", c.host,
                                  std::string(kPath), authorization(c, date), date, c.host);
    return HttpClient::percentEncode(url, HttpClient::PercentSet::Query);
}

IatProtocol::LanguageChoice IatProtocol::languageChoice(const std::string& code) {
    if (code == "yueyu") return {"cantonese", "zh-cn"};
    if (code == "zh_cn,mandarin,zh-hk") return {"mandarin", "zh-hk"};
    if (code == "zh_cn,taiwanese,zh-tw") return {"taiwanese", "zh-tw"};
    if (code == "zh_cn,cantonese,zh-hk") return {"cantonese", "zh-hk"};
    // Only these exact codes are mapped. Any other code, including the empty one, becomes the
    // accent itself with rlang zh-cn.
    return {code, "zh-cn"};
}

std::string IatProtocol::firstFrame(const std::string& appId, const LanguageChoice& language,
                                    bool punctuation, const std::vector<uint8_t>& chunk) {
    nlohmann::ordered_json frame;
    frame["common"]["app_id"] = appId;
    auto& business = frame["business"];
    // The language field stays zh_cn for every choice. Accent and rlang carry the difference.
    business["language"] = "zh_cn";
    business["domain"] = "iat";
    business["accent"] = language.accent;
    business["vad_eos"] = 60000;
    business["ptt"] = punctuation ? 1 : 0;
    business["dwa"] = "wpgs";
    business["rlang"] = language.rlang;
    frame["data"] = audioData(0, base64(chunk));
    return PrettyJson::write(frame);
}

std::string IatProtocol::middleFrame(const std::vector<uint8_t>& chunk) {
    nlohmann::ordered_json frame;
    frame["data"] = audioData(1, base64(chunk));
    return PrettyJson::write(frame);
}

std::string IatProtocol::lastFrame() {
    nlohmann::ordered_json frame;
    // The last frame carries no audio, only status 2.
    frame["data"] = audioData(2, "");
    return PrettyJson::write(frame);
}

IatProtocol::Reply IatProtocol::parseReply(const nlohmann::json& reply) {
    Reply r;
    // The code is read before the shape checks, so a reply without a usable data object still
    // reports its code.
    r.code = ResultCode::of(reply, "code", ResultCode::IfAbsent::Success);
    if (!reply.is_object()) return r;
    auto data = reply.find("data");
    if (data == reply.end() || !data->is_object()) return r;
    auto result = data->find("result");
    if (result == data->end() || !result->is_object()) return r;
    std::string text;
    // Of each ws entry only the first cw candidate is joined. Entries of the wrong shape are
    // skipped rather than rejecting the reply.
    if (auto ws = result->find("ws"); ws != result->end() && ws->is_array()) {
        for (const auto& entry : *ws) {
            if (!entry.is_object()) continue;
            auto cw = entry.find("cw");
            if (cw == entry.end() || !cw->is_array() || cw->empty()) continue;
            const auto& first = cw->front();
            if (!first.is_object()) continue;
            if (auto w = first.find("w"); w != first.end() && w->is_string())
                text += w->get<std::string>();
        }
    }
    r.text = coding::puncMapByPuncStr(text);
    if (auto pgs = result->find("pgs"); pgs != result->end() && pgs->is_string())
        r.pgs = pgs->get<std::string>();
    // A missing ls leaves last false.
    if (auto ls = result->find("ls"); ls != result->end()) r.last = truthOf(*ls);
    return r;
}

}  // namespace mivora

/*
 * Implements a TLS WebSocket transcription endpoint on /v2/iat for tests. The handshake callback
 * checks a signed authorization value against the date and host. The open callback appends an
 * empty Stream. The message callback turns the peer into its position in the server's peer list
 * and passes that index to frame. frame parses each binary message as JSON, records every broken
 * rule as a problem string on the stream, and counts decoded audio bytes. It replies with a
 * partial after the opening frame and a final result after the closing one, varied by script.
 */
#include "support/FakeIatServer.h"

#include <chrono>
#include <ctime>
#include <regex>
#include <set>

#include "core/Coding.h"
#include "support/FakeAiuiServer.h"

namespace mivora::test {

namespace {

// status 2 with ls true marks the last result, and status 1 marks an intermediate one. pgs is
// added only when it is non-empty.
std::string reply(const std::string& pgs, const std::string& text, bool last) {
    nlohmann::json r = {
        {"code", 0},
        {"message", "success"},
        {"sid", "fake"},
        {"data",
         {{"status", last ? 2 : 1},
          {"result", {{"sn", 1}, {"ws", {{{"bg", 0}, {"cw", {{{"w", text}}}}}}}}}}}};
    if (!pgs.empty()) r["data"]["result"]["pgs"] = pgs;
    r["data"]["result"]["ls"] = last;
    return r.dump();
}

// Seconds between the RFC 1123 date and now; a huge number when it does not parse.
double skew(const std::string& date) {
    std::tm tm{};
    // strptime must consume the whole string, so trailing text or a failed parse gives 1e9, which
    // fails the 300-second check. timegm reads the parsed fields as UTC.
    const char* end = strptime(date.c_str(), "%a, %d %b %Y %H:%M:%S GMT", &tm);
    if (!end || *end) return 1e9;
    time_t then = timegm(&tm);
    return std::abs(std::difftime(std::time(nullptr), then));
}

}  // namespace

FakeIatServer::FakeIatServer(const std::string& certificatePem, const std::string& keyPem,
                             std::string appId, std::string apiKey, std::string apiSecret)
    : server_(certificatePem, keyPem),
      appId_(std::move(appId)),
      apiKey_(std::move(apiKey)),
      apiSecret_(std::move(apiSecret)) {
    server_.on(
        "/v2/iat", [this](const WsHandshake& h) { return check(h); },
        [this](WsPeer& peer, const WebSocketMessage& m) {
            // Peers are numbered in the order their streams began.
            size_t index = 0;
            for (; index < server_.peers().size(); ++index)
                if (server_.peers()[index].get() == &peer) break;
            frame(peer, index, m);
        },
        [this](WsPeer&) { streams_.emplace_back(); });
}

std::vector<std::string> FakeIatServer::problems() const {
    std::vector<std::string> all = handshakeProblems_;
    for (const auto& s : streams_) all.insert(all.end(), s.problems.begin(), s.problems.end());
    return all;
}

WsHandshakeAnswer FakeIatServer::check(const WsHandshake& h) {
    std::string date = h.value("date");
    std::string host = h.value("host");
    // The authorization value must decode to exactly the api_key/algorithm/headers/signature line.
    // Group 1 captures the key and group 2 the signature.
    auto auth = coding::hx_base64DecodeString(h.value("authorization"));
    std::smatch m;
    static const std::regex form(
        R"re(^api_key="([^"]*)", algorithm="hmac-sha256", headers="host date request-line", signature="([^"]*)"$)re");
    // The signed text joins host, date and the request line with newlines, as in "host: h\ndate:
    // d\nGET /v2/iat HTTP/1.1". The signature must equal its HMAC-SHA256 under apiSecret.
    std::string origin = "host: " + host + "\ndate: " + date + "\nGET /v2/iat HTTP/1.1";
    bool good = auth && std::regex_match(*auth, m, form) && m[1] == apiKey_ &&
                m[2] == coding::hmacSHA256WithSecret(apiSecret_, origin) &&
                h.headers.count("host") && h.headers.at("host") == host && skew(date) < 300;
    if (!good) {
        ++refused_;
        return {401, 0};
    }
    return {101, script == Script::DelayedHandshake ? handshakeDelay : 0};
}

void FakeIatServer::frame(WsPeer& peer, size_t index, const WebSocketMessage& message) {
    Stream& s = streams_.at(index);
    auto problem = [&](const std::string& p) { s.problems.push_back(p); };
    if (message.text) return problem("text message");
    auto frame = nlohmann::json::parse(message.asText(), nullptr, false);
    if (!frame.is_object() || !frame.contains("data") || !frame["data"].is_object())
        return problem("not a frame");
    const auto& data = frame["data"];
    int status = data.value("status", -1);
    // No frame may follow a status 2 frame, and status 0 must come first and nowhere else. The
    // status is recorded even when a rule fails, so later checks see it.
    if (!s.statuses.empty() && s.statuses.back() == 2) problem("frame after the last frame");
    if (s.statuses.empty() != (status == 0)) problem("status 0 must open the stream, only it");
    s.statuses.push_back(status);

    std::set<std::string> keys;
    for (const auto& [k, v] : frame.items()) keys.insert(k);
    // The opening frame must have exactly common, business and data; every later frame must have
    // only data.
    std::set<std::string> expected = status == 0
                                         ? std::set<std::string>{"common", "business", "data"}
                                         : std::set<std::string>{"data"};
    if (keys != expected) problem("members of a status " + std::to_string(status) + " frame");
    // data must have exactly four members, including these format, encoding and string audio
    // values.
    if (data.size() != 4 || data.value("format", "") != "audio/L16;rate=16000" ||
        data.value("encoding", "") != "raw" || !data.contains("audio") ||
        !data["audio"].is_string())
        problem("data members");
    if (status == 0) {
        if (frame["common"] != nlohmann::json{{"app_id", appId_}}) problem("common");
        s.business = frame["business"];
        const auto& b = s.business;
        // business must have exactly seven members, with these fixed values and vad_eos equal to
        // 60000.
        if (b.size() != 7 || b.value("language", "") != "zh_cn" || b.value("domain", "") != "iat" ||
            !b["accent"].is_string() || b.value("vad_eos", 0) != 60000 || !b["ptt"].is_number() ||
            b.value("dwa", "") != "wpgs" || !b["rlang"].is_string())
            problem("business");
    }
    std::string audio = data.value("audio", "");
    auto pcm = decodeBase64Bytes(audio);
    // The last frame must carry an empty audio string. Other frames need 1 to 1280 decoded bytes,
    // and only valid ones are added to audioBytes.
    if (status == 2) {
        if (!audio.empty()) problem("audio in the last frame");
    } else if (!pcm || pcm->empty() || pcm->size() > 1280) {
        problem("audio of a status " + std::to_string(status) + " frame");
    } else {
        s.audioBytes += pcm->size();
    }

    if (status == 0) {
        // ErrorCode sends its error and then still the partial. CloseMidStream closes only the
        // first stream, with 1011, before any reply.
        if (script == Script::ErrorCode) peer.sendText(R"({"code":10165,"message":"invalid"})");
        if (script == Script::CloseMidStream && index == 0) return peer.close(1011);
        peer.sendText(reply("rpl", "你好", false));
    } else if (status == 2) {
        peer.sendText(reply("apd", "。", true));
    }
}

}  // namespace mivora::test

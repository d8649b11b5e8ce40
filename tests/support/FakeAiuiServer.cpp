/*
 * Implements a TLS WebSocket dictation endpoint on /v1/aiui for tests, plus a Base64 decoder. The
 * handshake callback validates the upgrade's query values and stores each accepted parameter
 * object in params_. The open callback appends a Stream. The message callback turns the peer into
 * its position in the server's peer list and passes that index to message. message records each
 * broken rule as a string on the stream instead of failing, and script chooses error or close
 * behaviour after the first audio chunk.
 */
#include "support/FakeAiuiServer.h"

#include <openssl/evp.h>

#include <chrono>
#include <cstdlib>
#include <ctime>

#include "core/Coding.h"

namespace mivora::test {

std::optional<std::string> decodeBase64Bytes(const std::string& text) {
    if (text.size() % 4 != 0) return std::nullopt;
    if (text.empty()) return std::string();
    // Three bytes per four characters is the upper bound. EVP_DecodeBlock also counts padding as
    // zero bytes of output, so the padding count is subtracted: "QQ==" gives n = 3, padding 2, one
    // byte.
    std::string out(text.size() / 4 * 3, '\0');
    int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                            reinterpret_cast<const unsigned char*>(text.data()),
                            static_cast<int>(text.size()));
    if (n < 0) return std::nullopt;
    size_t padding = text.ends_with("==") ? 2 : text.ends_with("=") ? 1 : 0;
    out.resize(static_cast<size_t>(n) - padding);
    return out;
}

namespace {

// Builds a recognition result carrying one word, text. pgs is passed through as given ("rpl" for
// the partial, "apd" for the final here), and finish sets is_finish.
std::string result(const std::string& pgs, const std::string& text, bool finish) {
    nlohmann::json r = {{"code", 0},
                        {"action", "result"},
                        {"sid", "fake"},
                        {"data",
                         {{"sub", "iat"},
                          {"is_finish", finish},
                          {"text", {{"pgs", pgs}, {"ws", {{{"cw", {{{"w", text}}}}}}}}}}}};
    return r.dump();
}

}  // namespace

FakeAiuiServer::FakeAiuiServer(const std::string& certificatePem, const std::string& keyPem,
                               std::string appId, std::string apiKey)
    : server_(certificatePem, keyPem), appId_(std::move(appId)), apiKey_(std::move(apiKey)) {
    server_.on(
        "/v1/aiui", [this](const WsHandshake& h) { return check(h); },
        [this](WsPeer& peer, const WebSocketMessage& m) {
            // The peer's position in server_.peers() is used as the index into streams_, which the
            // open callback grows by one entry per connection.
            size_t index = 0;
            for (; index < server_.peers().size(); ++index)
                if (server_.peers()[index].get() == &peer) break;
            message(peer, index, m);
        },
        [this](WsPeer&) {
            streams_.emplace_back();
            // A stream gets a param only when a matching entry exists in params_, which grows only
            // on accepted handshakes.
            if (streams_.size() <= params_.size())
                streams_.back().param = params_[streams_.size() - 1];
        });
}

std::vector<std::string> FakeAiuiServer::problems() const {
    std::vector<std::string> all;
    for (const auto& s : streams_) all.insert(all.end(), s.problems.begin(), s.problems.end());
    return all;
}

WsHandshakeAnswer FakeAiuiServer::check(const WsHandshake& h) {
    std::string curtime = h.value("curtime");
    std::string param = h.value("param");
    auto decoded = coding::hx_base64DecodeString(param);
    auto json = decoded ? nlohmann::json::parse(*decoded, nullptr, false) : nlohmann::json();
    long long seconds = std::atoll(curtime.c_str());
    // curtime must be within 300 seconds of the local clock in either direction.
    bool fresh = std::llabs(static_cast<long long>(std::time(nullptr)) - seconds) < 300;
    // The checksum is SHA-256 over apiKey, curtime and the still-encoded param, concatenated. The
    // decoded param must be an object of exactly six members with these values, and auth_id must
    // be 32 characters.
    bool good = h.value("appid") == appId_ && h.value("signtype") == "sha256" && fresh &&
                h.value("checksum") == coding::sha256Value(apiKey_ + curtime + param) &&
                json.is_object() && json.size() == 6 && json["scene"].is_string() &&
                json["auth_id"].is_string() && json["auth_id"].get<std::string>().size() == 32 &&
                json["data_type"] == "audio" && json["result_level"] == "complete" &&
                json["dwa"] == "wpgs" && (json["ptt"] == "0" || json["ptt"] == "1");
    if (!good) {
        ++refused_;
        return {401, 0};
    }
    params_.push_back(json);
    // 101 accepts the upgrade. The second value is handshakeDelay under DelayedHandshake and 0
    // otherwise.
    return {101, script == Script::DelayedHandshake ? handshakeDelay : 0};
}

void FakeAiuiServer::message(WsPeer& peer, size_t index, const WebSocketMessage& m) {
    Stream& s = streams_.at(index);
    auto problem = [&](const std::string& p) { s.problems.push_back(p); };
    // Text frames are only recorded as a problem; audio and the end marker come as binary
    // messages.
    if (m.text) return problem("text message");
    if (s.ended) problem("message after the end marker");
    // The end marker is a binary message whose bytes read as --end--. It is answered with the
    // finished result.
    if (m.asText() == "--end--") {
        s.ended = true;
        peer.sendText(result("apd", "。", true));
        return;
    }
    // Every chunk but the last must be exactly 1280 bytes, so audio after a chunk of any other
    // size is flagged.
    if (!s.chunks.empty() && s.chunks.back() != 1280) problem("audio after a short chunk");
    if (m.data.empty() || m.data.size() > 1280) problem("chunk size");
    s.chunks.push_back(m.data.size());
    // Replies follow only the first chunk; later chunks are just checked and counted.
    if (s.chunks.size() != 1) return;
    if (script == Script::ErrorCode)
        peer.sendText(R"({"code":10105,"action":"error","desc":"invalid"})");
    // CloseMidStream closes only the first stream, with 1011, before any partial. ErrorCode sends
    // its error and then the partial as well.
    if (script == Script::CloseMidStream && index == 0) return peer.close(1011);
    peer.sendText(result("rpl", "你好", false));
}

}  // namespace mivora::test

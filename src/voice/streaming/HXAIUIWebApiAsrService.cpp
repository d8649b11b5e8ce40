/*
 * Connects the semantic dictation service to the streaming base class. It reads host, application
 * id, key and proxy from the settings link and builds the checksum URL through AiuiProtocol. Each
 * chunk goes out as a raw binary frame, and the rest and the end marker follow at the end. Parsed
 * replies are passed to streamResult. rollOver ends a connection by closing the socket instead of
 * sending the marker. A missing link counts as empty, so an unset setting function leaves the
 * service unconfigured.
 */
#include "voice/streaming/HXAIUIWebApiAsrService.h"

#include "core/Coding.h"
#include "core/Log.h"
#include "core/LogText.h"
#include "core/storage/ServiceSettings.h"
#include "voice/streaming/AiuiProtocol.h"

namespace mivora {

namespace {

// "host" or "host:port" with the proxy's usual port filled in; empty stays empty.
std::string proxyWithPort(std::string proxy) {
    // Any ':' counts as a port already. For example "proxy.local" gets ":" and
    // kAiuiProxyDefaultPort appended, while "proxy.local:8080" is kept as it is.
    if (proxy.empty() || proxy.find(':') != std::string::npos) return proxy;
    return proxy + ":" + std::to_string(StreamingLinks::kAiuiProxyDefaultPort);
}

AiuiProtocol::Credentials credentialsOf(const StreamingLinks& links) {
    // Without a setting function all three fields are empty, which complete() rejects.
    if (!links.setting) return {};
    return {links.setting(StreamingLinks::kAiuiHost), links.setting(StreamingLinks::kAiuiAppId),
            links.setting(StreamingLinks::kAiuiApiKey)};
}

bool complete(const AiuiProtocol::Credentials& c) {
    return !c.host.empty() && !c.appId.empty() && !c.apiKey.empty();
}

}  // namespace

HXAIUIWebApiAsrService& HXAIUIWebApiAsrService::sharedHXAIUIWebApiAsrService() {
    // Created on first use and never deleted.
    static auto* instance =
        new HXAIUIWebApiAsrService(Collaborators::system(), StreamingLinks::system());
    return *instance;
}

HXAIUIWebApiAsrService::HXAIUIWebApiAsrService(Collaborators collaborators, StreamingLinks links)
    : StreamingAsrService(std::move(collaborators), std::move(links), true) {}

std::string HXAIUIWebApiAsrService::getAuthId() const {
    return AiuiProtocol::authId(links().serialNumber ? links().serialNumber() : std::nullopt);
}

bool HXAIUIWebApiAsrService::isConfigured() const {
    return complete(credentialsOf(links()));
}

std::optional<WebSocketRequest> HXAIUIWebApiAsrService::connectionRequest() {
    const AiuiProtocol::Credentials c = credentialsOf(links());
    if (!complete(c)) {
        HXLog("semantic dictation service: {}", ServiceSettings::kNotConfigured);
        return std::nullopt;
    }
    // No language link gives an empty scene, and no punctuation link means punctuation is on.
    std::string scene = collaborators().audioLanguage ? collaborators().audioLanguage() : "";
    bool ptt = links().punctuation ? links().punctuation() : true;
    std::string param = AiuiProtocol::param(scene, getAuthId(), ptt);
    WebSocketRequest request;
    // The curtime in the query is the same value that goes under the checksum, since connectionUrl
    // uses it for both.
    request.url =
        AiuiProtocol::connectionUrl(c, coding::hx_getCurrentTimeStamp(links().now()), param);
    request.timeoutSeconds = kConnectTimeoutSeconds;
    request.proxy = proxyWithPort(links().setting(StreamingLinks::kAiuiProxy));
    HXLog("connecting to {}{}", WebSocketClient::hostOf(request.url),
          request.proxy.empty() ? "" : " through the configured proxy");
    return request;
}

void HXAIUIWebApiAsrService::rollOver() {
    HXLog("---55 秒主动断开连接---");
    if (webSocket()) webSocket()->close();
}

bool HXAIUIWebApiAsrService::sendAudio(const Bytes& chunk) {
    // Returns false only when sendBinary fails. This is the only send failure this service
    // reports.
    if (webSocket()->sendBinary(chunk)) return true;
    HXLog("WebSocket 发送失败: {}", "connection not open");
    return false;
}

void HXAIUIWebApiAsrService::sendEnd(const Bytes& rest) {
    // The rest under a chunk goes out as one binary frame before the end marker, never after it.
    if (!rest.empty()) webSocket()->sendBinary(rest);
    HXLog("---最后一帧音频---");
    webSocket()->sendBinary(AiuiProtocol::kEndMarker);
}

void HXAIUIWebApiAsrService::logOpened() {
    HXLog("【webSocket】connect success：{}", webSocket() ? webSocket()->host() : "");
}

void HXAIUIWebApiAsrService::logFailed(const std::string& reason) {
    HXLog(" error message: error:{}", reason);
}

void HXAIUIWebApiAsrService::received(const WebSocketMessage& message) {
    std::string text = message.asText();
    HXLog(" 接收消息: {}", log::clip(text));
    // Binary messages are logged above but are not parsed.
    if (!message.text) return;
    auto reply = coding::dictionaryWithJsonString(text);
    if (reply) getCompleteResultFromDic(*reply);
}

void HXAIUIWebApiAsrService::getCompleteResultFromDic(const nlohmann::json& reply) {
    if (finalSeen()) return;  // a stream closes once, whatever the peer says afterwards
    // An unreadable code also differs from 0 and is dropped. The dump replaces bad UTF-8, so
    // logging the reply cannot throw on it.
    if (AiuiProtocol::codeOf(reply) != 0) {
        HXLog("解析出错: {}", log::clip(reply.dump(-1, ' ', false,
                                                  nlohmann::json::error_handler_t::replace)));
        return;
    }
    auto result = AiuiProtocol::parseReply(reply);
    if (!result) return;
    if (result->pgs == "rpl")
        HXLog(">>> rpl结果 {}", log::clip(result->text));
    else if (result->pgs == "apd")
        HXLog(">>> apd结果 {}", log::clip(result->text));
    if (result->finish) HXLog(">>> 结束结果 {}", log::clip(result->text));
    // The fourth argument is true only for rpl replies. A finished rpl reply still passes type 3.
    streamResult(result->text, result->type(), result->finish, result->pgs == "rpl");
}

}  // namespace mivora

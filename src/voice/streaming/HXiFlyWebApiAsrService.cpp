/*
 * Connects the streaming dictation service to the streaming base class. connectionRequest signs a
 * URL with the current date. The inherited status() decides which kind of frame goes out. At 0, a
 * chunk goes in the first frame with the application id and language choice, and status moves to
 * 1. Later chunks go in middle frames, and sendEnd or a rollover ends with the last frame. Replies
 * are parsed by IatProtocol and passed to streamResult unless the stream has already seen its
 * final result.
 */
#include "voice/streaming/HXiFlyWebApiAsrService.h"

#include "core/Coding.h"
#include "core/Log.h"
#include "core/LogText.h"
#include "core/storage/ServiceSettings.h"
#include "voice/streaming/IatProtocol.h"

namespace mivora {

// Created on first use and never deleted.
HXiFlyWebApiAsrService& HXiFlyWebApiAsrService::sharedHXiFlyWebApiAsrService() {
    static auto* instance =
        new HXiFlyWebApiAsrService(Collaborators::system(), StreamingLinks::system());
    return *instance;
}

HXiFlyWebApiAsrService::HXiFlyWebApiAsrService(Collaborators collaborators, StreamingLinks links)
    : StreamingAsrService(std::move(collaborators), std::move(links), false) {}

namespace {

IatProtocol::Credentials credentialsOf(const StreamingLinks& links) {
    if (!links.setting) return {};
    return {links.setting(StreamingLinks::kIatHost), links.setting(StreamingLinks::kIatAppId),
            links.setting(StreamingLinks::kIatApiKey),
            links.setting(StreamingLinks::kIatApiSecret)};
}

bool complete(const IatProtocol::Credentials& c) {
    return !c.host.empty() && !c.appId.empty() && !c.apiKey.empty() && !c.apiSecret.empty();
}

}  // namespace

bool HXiFlyWebApiAsrService::isConfigured() const {
    return complete(credentialsOf(links()));
}

std::optional<WebSocketRequest> HXiFlyWebApiAsrService::connectionRequest() {
    const IatProtocol::Credentials c = credentialsOf(links());
    if (!complete(c)) {
        HXLog("dictation service: {}", ServiceSettings::kNotConfigured);
        return std::nullopt;
    }
    // The same date string is both signed and sent in the URL, so it is taken only once.
    std::string date = coding::hx_rfc1123String(links().now());
    WebSocketRequest request;
    request.url = IatProtocol::signedUrl(c, date);
    request.timeoutSeconds = kConnectTimeoutSeconds;
    HXLog("connecting to {}", WebSocketClient::hostOf(request.url));
    return request;
}

void HXiFlyWebApiAsrService::rollOver() {
    // The remainder still belongs to this stream; audio from now on waits for the next one.
    finishStream();
}

bool HXiFlyWebApiAsrService::sendAudio(const Bytes& chunk) {
    // Send failures are not reported: this method returns true in every case.
    if (status() == 0) {
        sendFirstAudio(chunk);
        setStatus(1);
    } else {
        sendCenterAudio(chunk);
    }
    return true;
}

void HXiFlyWebApiAsrService::sendEnd(const Bytes& rest) {
    // The rest goes through sendAudio. If no chunk was sent yet, the rest becomes the first frame
    // and still carries the language choice.
    if (!rest.empty()) sendAudio(rest);
    sendLastAudio();
}

void HXiFlyWebApiAsrService::sendFirstAudio(const Bytes& chunk) {
    if (!webSocket()) return;
    // An empty language gives an empty accent with rlang zh-cn. No punctuation link means
    // punctuation is on.
    std::string language = collaborators().audioLanguage ? collaborators().audioLanguage() : "";
    auto choice = IatProtocol::languageChoice(language);
    HXLog("language = {}, accent = {}, rlang = {}", language, choice.accent, choice.rlang);
    bool ptt = links().punctuation ? links().punctuation() : true;
    webSocket()->sendBinary(
        IatProtocol::firstFrame(links().setting(StreamingLinks::kIatAppId), choice, ptt, chunk));
}

void HXiFlyWebApiAsrService::sendCenterAudio(const Bytes& chunk) {
    if (webSocket()) webSocket()->sendBinary(IatProtocol::middleFrame(chunk));
}

void HXiFlyWebApiAsrService::sendLastAudio() {
    if (webSocket()) webSocket()->sendBinary(IatProtocol::lastFrame());
}

void HXiFlyWebApiAsrService::logOpened() {
    HXLog("【webSocket】连接成功：{}", webSocket() ? webSocket()->host() : "");
}

void HXiFlyWebApiAsrService::logFailed(const std::string& reason) {
    HXLog("---didFailWithError:{}---", reason);
}

void HXiFlyWebApiAsrService::received(const WebSocketMessage& message) {
    if (!message.text) return;
    auto reply = coding::dictionaryWithJsonString(message.asText());
    // Text that does not parse is passed on as an empty object. That object reads as code 0 with
    // no text and type 0.
    resultDictionary(reply ? *reply : nlohmann::json::object());
}

void HXiFlyWebApiAsrService::resultDictionary(const nlohmann::json& json) {
    if (finalSeen()) return;  // a stream closes once, whatever the peer says afterwards
    IatProtocol::Reply reply = IatProtocol::parseReply(json);
    // An absent code reads as 0. A code that is present but unreadable is none, and such a reply
    // is dropped here too.
    if (reply.code != 0) {
        HXLog("---识别异常---");
        return;
    }
    if (reply.pgs == "rpl")
        HXLog("---中间结果：{}---", log::clip(reply.text));
    else if (reply.pgs == "apd")
        HXLog("---确认结果：{}---", log::clip(reply.text));
    if (reply.last) HXLog("---识别结束");
    streamResult(reply.text, reply.type(), reply.last, reply.pgs == "rpl");
}

}  // namespace mivora

#include "voice/streaming/HXAIUIWebApiAsrService.h"

#include "core/Coding.h"
#include "core/Log.h"
#include "core/LogText.h"
#include "core/storage/ServiceSettings.h"
#include "voice/streaming/AiuiProtocol.h"

namespace mivora {

namespace {
constexpr const char* kFailureText = "网络异常";

// "host" or "host:port" with the proxy's usual port filled in; empty stays empty.
std::string proxyWithPort(std::string proxy) {
    if (proxy.empty() || proxy.find(':') != std::string::npos) return proxy;
    return proxy + ":" + std::to_string(StreamingLinks::kAiuiProxyDefaultPort);
}
}  // namespace

HXAIUIWebApiAsrService& HXAIUIWebApiAsrService::sharedHXAIUIWebApiAsrService() {
    static auto* instance =
        new HXAIUIWebApiAsrService(Collaborators::system(), StreamingLinks::system());
    return *instance;
}

HXAIUIWebApiAsrService::HXAIUIWebApiAsrService(Collaborators collaborators, StreamingLinks links)
    : AudioAsrSuperService(std::move(collaborators)), links_(std::move(links)) {}

HXAIUIWebApiAsrService::~HXAIUIWebApiAsrService() {
    alive_.reset();
    stopTimer();
}

void HXAIUIWebApiAsrService::beginAsrRecognition() {
    buffer_.clear();
    isEnd_ = false;
    timeIndex_ = 0;
    reconnectsThisTick_ = 0;
    reconnectDue_ = false;
    stream_ = resultReporter();
    requestWebSocket();
    createTimer();
    AudioAsrSuperService::beginAsrRecognition();
}

void HXAIUIWebApiAsrService::pcmDataWorkWithPcm(const Bytes& pcm) {
    if (isEnd_) return;
    buffer_.append(pcm);
    sendChunks();
}

void HXAIUIWebApiAsrService::endAsrRecognition() {
    AudioAsrSuperService::endAsrRecognition();
    isEnd_ = true;
    finishStream();
    stopTimer();
}

std::string HXAIUIWebApiAsrService::getAuthId() const {
    return AiuiProtocol::authId(links_.serialNumber ? links_.serialNumber() : std::nullopt);
}

void HXAIUIWebApiAsrService::requestWebSocket() {
    AiuiProtocol::Credentials c{links_.setting(StreamingLinks::kAiuiHost),
                                links_.setting(StreamingLinks::kAiuiAppId),
                                links_.setting(StreamingLinks::kAiuiApiKey)};
    webSocket_.reset();
    endSent_ = false;
    finalSeen_ = false;
    if (c.host.empty() || c.appId.empty() || c.apiKey.empty()) {
        HXLog("semantic dictation service: {}", ServiceSettings::kNotConfigured);
        links_.showFailure(kFailureText);
        return;
    }
    std::string scene = collaborators().audioLanguage ? collaborators().audioLanguage() : "";
    bool ptt = links_.punctuation ? links_.punctuation() : true;
    std::string param = AiuiProtocol::param(scene, getAuthId(), ptt);
    WebSocketRequest request;
    request.url =
        AiuiProtocol::connectionUrl(c, coding::hx_getCurrentTimeStamp(links_.now()), param);
    request.timeoutSeconds = kConnectTimeoutSeconds;
    request.proxy = proxyWithPort(links_.setting(StreamingLinks::kAiuiProxy));
    HXLog("connecting to {}{}", WebSocketClient::hostOf(request.url),
          request.proxy.empty() ? "" : " through the configured proxy");
    WebSocketConnection::Handlers handlers;
    handlers.opened = [this] { webSocketDidOpen(); };
    handlers.failed = [this](const std::string& reason) { webSocketDidFailWithError(reason); };
    handlers.closed = [this](int code, const std::string& reason, bool clean) {
        webSocketDidClose(code, reason, clean);
    };
    handlers.received = [this](const WebSocketMessage& m) { webSocketDidReceiveMessage(m); };
    webSocket_ = links_.client->connect(request, std::move(handlers));
}

void HXAIUIWebApiAsrService::createTimer() {
    stopTimer();
    firstTick_ = links_.dispatch->after(0.1, [this] {
        timeSource();
        timer_ = links_.dispatch->every(1.0, [this] { timeSource(); });
    });
}

void HXAIUIWebApiAsrService::stopTimer() {
    timeIndex_ = 0;
    firstTick_.cancel();
    timer_.cancel();
}

void HXAIUIWebApiAsrService::timeSource() {
    reconnectsThisTick_ = 0;
    if (reconnectDue_) {
        reconnectDue_ = false;
        reConnectWebSocket();
    }
    if (++timeIndex_ < kRollOverTicks) return;
    timeIndex_ = 0;
    HXLog("---55 秒主动断开连接---");
    if (webSocket_) webSocket_->close();
}

void HXAIUIWebApiAsrService::sendChunks() {
    while (webSocket_ && webSocket_->isOpen() && !endSent_) {
        auto chunk = buffer_.takeChunk();
        if (!chunk) return;
        if (!webSocket_->sendBinary(*chunk)) {
            HXLog("WebSocket 发送失败: {}", "connection not open");
            buffer_.putBack(*chunk);
            return;
        }
    }
}

void HXAIUIWebApiAsrService::finishStream() {
    if (!webSocket_ || !webSocket_->isOpen() || endSent_) return;
    sendChunks();
    Bytes rest = buffer_.takeAll();
    if (!rest.empty()) webSocket_->sendBinary(rest);
    HXLog("---最后一帧音频---");
    webSocket_->sendBinary(AiuiProtocol::kEndMarker);
    endSent_ = true;
}

void HXAIUIWebApiAsrService::webSocketDidOpen() {
    HXLog("【webSocket】connect success：{}", webSocket_ ? webSocket_->host() : "");
    sendChunks();
    // An end before the open: the buffer and the end marker go out now.
    if (isEnd_) finishStream();
}

void HXAIUIWebApiAsrService::webSocketDidFailWithError(const std::string& reason) {
    HXLog(" error message: error:{}", reason);
    links_.showFailure(kFailureText);
}

void HXAIUIWebApiAsrService::webSocketDidClose(int code, const std::string&, bool wasClean) {
    HXLog("close socket ---{}--- (code {}, {})", "webSocketDidClose", code,
          wasClean ? "clean" : "not clean");
    reConnectWebSocket();
}

void HXAIUIWebApiAsrService::webSocketDidReceiveMessage(const WebSocketMessage& message) {
    std::string text = message.asText();
    HXLog(" 接收消息: {}", log::clip(text));
    if (!message.text) return;
    auto reply = coding::dictionaryWithJsonString(text);
    if (reply) getCompleteResultFromDic(*reply);
}

void HXAIUIWebApiAsrService::reConnectWebSocket() {
    std::weak_ptr<HXAIUIWebApiAsrService*> alive = alive_;
    links_.dispatch->async([alive] {
        auto self = alive.lock();
        if (!self || (*self)->isEnd_) return;
        auto& service = **self;
        if (service.reconnectsThisTick_ >= kReconnectsPerTick) {
            if (!service.reconnectDue_)
                HXLog("the service keeps closing: the next connection waits a tick");
            service.reconnectDue_ = true;
            return;
        }
        ++service.reconnectsThisTick_;
        service.requestWebSocket();
    });
}

void HXAIUIWebApiAsrService::getCompleteResultFromDic(const nlohmann::json& reply) {
    if (finalSeen_) return;  // a stream closes once, whatever the peer says afterwards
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
    if (!result->finish) {
        stream_(result->text, result->type());
        return;
    }
    HXLog(">>> 结束结果 {}", log::clip(result->text));
    finalSeen_ = true;
    if (webSocket_) webSocket_->close();
    if (result->pgs == "rpl") {
        stream_(result->text, 1);
        stream_(std::string(), 3);
    } else {
        stream_(result->text, 3);
    }
}

}  // namespace mivora

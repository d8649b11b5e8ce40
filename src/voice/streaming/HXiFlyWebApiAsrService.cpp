#include "voice/streaming/HXiFlyWebApiAsrService.h"

#include "core/Coding.h"
#include "core/Log.h"
#include "core/LogText.h"
#include "core/storage/ServiceSettings.h"
#include "voice/streaming/IatProtocol.h"

namespace mivora {

namespace {
constexpr const char* kFailureText = "网络异常";
}

HXiFlyWebApiAsrService& HXiFlyWebApiAsrService::sharedHXiFlyWebApiAsrService() {
    static auto* instance =
        new HXiFlyWebApiAsrService(Collaborators::system(), StreamingLinks::system());
    return *instance;
}

HXiFlyWebApiAsrService::HXiFlyWebApiAsrService(Collaborators collaborators, StreamingLinks links)
    : AudioAsrSuperService(std::move(collaborators)), links_(std::move(links)) {}

HXiFlyWebApiAsrService::~HXiFlyWebApiAsrService() {
    stopTimer();
}

void HXiFlyWebApiAsrService::beginAsrRecognition() {
    buffer_.clear();
    isEnd_ = false;
    timeIndex_ = 0;
    reconnectsThisTick_ = 0;
    reconnectDue_ = false;
    stream_ = resultReporter();
    createTimer();
    requestWebSocket();
    AudioAsrSuperService::beginAsrRecognition();
}

void HXiFlyWebApiAsrService::pcmDataWorkWithPcm(const Bytes& pcm) {
    if (isEnd_) return;  // audio after the end belongs to no stream
    buffer_.append(pcm);
    sendChunks();
}

void HXiFlyWebApiAsrService::endAsrRecognition() {
    AudioAsrSuperService::endAsrRecognition();
    isEnd_ = true;
    finishStream();
    stopTimer();
}

void HXiFlyWebApiAsrService::requestWebSocket() {
    IatProtocol::Credentials c{
        links_.setting(StreamingLinks::kIatHost), links_.setting(StreamingLinks::kIatAppId),
        links_.setting(StreamingLinks::kIatApiKey), links_.setting(StreamingLinks::kIatApiSecret)};
    webSocket_.reset();
    isConnected_ = false;
    streamEnded_ = false;
    finalSeen_ = false;
    if (c.host.empty() || c.appId.empty() || c.apiKey.empty() || c.apiSecret.empty()) {
        HXLog("dictation service: {}", ServiceSettings::kNotConfigured);
        links_.showFailure(kFailureText);
        return;
    }
    std::string date = coding::hx_rfc1123String(links_.now());
    WebSocketRequest request;
    request.url = IatProtocol::signedUrl(c, date);
    request.timeoutSeconds = kConnectTimeoutSeconds;
    HXLog("connecting to {}", WebSocketClient::hostOf(request.url));
    WebSocketConnection::Handlers handlers;
    handlers.opened = [this] { webSocketDidOpen(); };
    handlers.failed = [this](const std::string& reason) { webSocketDidFailWithError(reason); };
    handlers.closed = [this](int code, const std::string& reason, bool clean) {
        webSocketDidClose(code, reason, clean);
    };
    handlers.received = [this](const WebSocketMessage& m) { webSocketDidReceiveMessage(m); };
    webSocket_ = links_.client->connect(request, std::move(handlers));
}

void HXiFlyWebApiAsrService::createTimer() {
    stopTimer();
    firstTick_ = links_.dispatch->after(0.1, [this] {
        timeSource();
        timer_ = links_.dispatch->every(1.0, [this] { timeSource(); });
    });
}

void HXiFlyWebApiAsrService::stopTimer() {
    timeIndex_ = 0;
    firstTick_.cancel();
    timer_.cancel();
}

void HXiFlyWebApiAsrService::timeSource() {
    reconnectsThisTick_ = 0;
    if (reconnectDue_) {
        reconnectDue_ = false;
        reConnectWebSocket();
    }
    if (++timeIndex_ < kRollOverTicks) return;
    timeIndex_ = 0;
    // The remainder still belongs to this stream; audio from now on waits for the next one.
    finishStream();
}

void HXiFlyWebApiAsrService::sendChunk(const Bytes& chunk) {
    if (status() == 0) {
        sendFirstAudio(chunk);
        setStatus(1);
    } else {
        sendCenterAudio(chunk);
    }
}

void HXiFlyWebApiAsrService::sendChunks() {
    while (webSocket_ && webSocket_->isOpen() && !streamEnded_) {
        auto chunk = buffer_.takeChunk();
        if (!chunk) return;
        sendChunk(*chunk);
    }
}

void HXiFlyWebApiAsrService::finishStream() {
    if (!webSocket_ || !webSocket_->isOpen() || streamEnded_) return;
    sendChunks();
    Bytes rest = buffer_.takeAll();
    if (!rest.empty()) sendChunk(rest);
    sendLastAudio();
    streamEnded_ = true;
}

void HXiFlyWebApiAsrService::sendFirstAudio(const Bytes& chunk) {
    if (!webSocket_) return;
    std::string language = collaborators().audioLanguage ? collaborators().audioLanguage() : "";
    auto choice = IatProtocol::languageChoice(language);
    HXLog("language = {}, accent = {}, rlang = {}", language, choice.accent, choice.rlang);
    bool ptt = links_.punctuation ? links_.punctuation() : true;
    webSocket_->sendBinary(
        IatProtocol::firstFrame(links_.setting(StreamingLinks::kIatAppId), choice, ptt, chunk));
}

void HXiFlyWebApiAsrService::sendCenterAudio(const Bytes& chunk) {
    if (webSocket_) webSocket_->sendBinary(IatProtocol::middleFrame(chunk));
}

void HXiFlyWebApiAsrService::sendLastAudio() {
    if (webSocket_) webSocket_->sendBinary(IatProtocol::lastFrame());
}

void HXiFlyWebApiAsrService::webSocketDidOpen() {
    HXLog("【webSocket】连接成功：{}", webSocket_ ? webSocket_->host() : "");
    isConnected_ = true;
    sendChunks();
    // A press shorter than the handshake: its audio and the last frame go out now.
    if (isEnd_) finishStream();
}

void HXiFlyWebApiAsrService::webSocketDidFailWithError(const std::string& reason) {
    HXLog("---didFailWithError:{}---", reason);
    isConnected_ = false;
    links_.showFailure(kFailureText);
}

void HXiFlyWebApiAsrService::webSocketDidClose(int code, const std::string&, bool wasClean) {
    HXLog("close socket ---{}--- (code {}, {})", "webSocketDidClose", code,
          wasClean ? "clean" : "not clean");
    isConnected_ = false;
    reConnectWebSocket();
}

void HXiFlyWebApiAsrService::webSocketDidReceiveMessage(const WebSocketMessage& message) {
    if (!message.text) return;
    auto reply = coding::dictionaryWithJsonString(message.asText());
    resultDictionary(reply ? *reply : nlohmann::json::object());
}

void HXiFlyWebApiAsrService::reConnectWebSocket() {
    if (isEnd_) return;
    if (reconnectsThisTick_ >= kReconnectsPerTick) {
        if (!reconnectDue_) HXLog("the service keeps closing: the next connection waits a tick");
        reconnectDue_ = true;
        return;
    }
    ++reconnectsThisTick_;
    setStatus(0);
    requestWebSocket();
}

void HXiFlyWebApiAsrService::resultDictionary(const nlohmann::json& json) {
    if (finalSeen_) return;  // a stream closes once, whatever the peer says afterwards
    IatProtocol::Reply reply = IatProtocol::parseReply(json);
    if (reply.code != 0) {
        HXLog("---识别异常---");
        return;
    }
    if (reply.pgs == "rpl")
        HXLog("---中间结果：{}---", log::clip(reply.text));
    else if (reply.pgs == "apd")
        HXLog("---确认结果：{}---", log::clip(reply.text));
    if (!reply.last) {
        stream_(reply.text, reply.type());
        return;
    }
    HXLog("---识别结束");
    finalSeen_ = true;
    if (webSocket_) webSocket_->close();
    // A closing piece that replaces the partial text must replace it, not be appended to it.
    if (reply.pgs == "rpl") {
        stream_(reply.text, 1);
        stream_(std::string(), 3);
    } else {
        stream_(reply.text, 3);
    }
}

}  // namespace mivora

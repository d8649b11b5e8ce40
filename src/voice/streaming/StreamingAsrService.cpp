/*
 * Runs one dictation session over a chain of WebSocket streams. beginAsrRecognition resets the
 * session, starts the tick timer and opens the first connection. Audio from pcmDataWorkWithPcm
 * collects in buffer_ and goes out in whole chunks while the connection is open. endAsrRecognition
 * flushes the rest and sends the stream's end. Connection callbacks, results and ticks all come
 * back to this object and share the per-connection flags that requestWebSocket resets. A close
 * while the session runs asks for a replacement, at most kReconnectsPerTick per tick.
 * closeWithoutFinal turns a stream that lost its closing result into its partial text or a failure
 * toast.
 */
#include "voice/streaming/StreamingAsrService.h"

#include "core/Log.h"

namespace mivora {

namespace {
// A key for links_.showFailure, which in the system links is localized before the toast.
constexpr const char* kFailureText = "网络异常";
}

StreamingAsrService::StreamingAsrService(Collaborators collaborators, StreamingLinks links,
                                         bool reconnectLater)
    : AudioAsrSuperService(std::move(collaborators)),
      links_(std::move(links)),
      reconnectLater_(reconnectLater) {}

// alive_ is reset first, so a deferred reconnection posted by reConnectWebSocket finds its weak
// pointer expired and does nothing. The timers, whose callbacks capture this, are cancelled next.
StreamingAsrService::~StreamingAsrService() {
    alive_.reset();
    stopTimer();
    silence_.cancel();
}

// The buffer and counters are cleared before connecting, so no audio or tick count from the last
// session reaches the new stream. isEnd_ goes false so that audio is accepted and reconnectNow may
// reconnect. stream_ is set before requestWebSocket because results of the new connection are
// reported through it.
void StreamingAsrService::beginAsrRecognition() {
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

// Audio is always buffered first. sendChunks sends only whole chunks and only on an open
// connection, so audio that arrives during the handshake waits here until webSocketDidOpen drains
// it.
void StreamingAsrService::pcmDataWorkWithPcm(const Bytes& pcm) {
    if (isEnd_) return;  // audio after the end belongs to no stream
    buffer_.append(pcm);
    sendChunks();
}

// isEnd_ is set before finishStream. If the connection is still opening, finishStream returns at
// once and webSocketDidOpen finishes the stream later. closeWithoutFinal also counts a stream with
// no text as a failure only once isEnd_ is set.
void StreamingAsrService::endAsrRecognition() {
    AudioAsrSuperService::endAsrRecognition();
    isEnd_ = true;
    finishStream();
    stopTimer();
}

// The per-connection flags are reset, so the new stream starts with no end sent, no closing result
// and no partial text.
void StreamingAsrService::requestWebSocket() {
    webSocket_.reset();
    silence_.cancel();
    isConnected_ = false;
    streamEnded_ = false;
    finalSeen_ = false;
    partialShown_ = false;
    std::optional<WebSocketRequest> request = connectionRequest();
    if (!request) {
        // Only missing settings give no request: the network has nothing to do with it.
        links_.showFailure(kNotSetUpKey);
        return;
    }
    WebSocketConnection::Handlers handlers;
    handlers.opened = [this] { webSocketDidOpen(); };
    handlers.failed = [this](const std::string& reason) { webSocketDidFailWithError(reason); };
    handlers.closed = [this](int code, const std::string& reason, bool clean) {
        webSocketDidClose(code, reason, clean);
    };
    handlers.received = [this](const WebSocketMessage& m) { webSocketDidReceiveMessage(m); };
    webSocket_ = links_.client->connect(*request, std::move(handlers));
}

// The 1-second repeating timer is created only inside the first tick, 0.1 s after the start, so
// ticks come at about 0.1, 1.1, 2.1 s. stopTimer runs first, so a second call never leaves two
// timers running.
void StreamingAsrService::createTimer() {
    stopTimer();
    firstTick_ = links_.dispatch->after(0.1, [this] {
        timeSource();
        timer_ = links_.dispatch->every(1.0, [this] { timeSource(); });
    });
}

// firstTick_ is cancelled too, because a stop within the first 0.1 s comes before timer_ exists.
void StreamingAsrService::stopTimer() {
    timeIndex_ = 0;
    firstTick_.cancel();
    timer_.cancel();
}

// Each tick gives reconnectNow a fresh allowance and makes the reconnection it put off. The
// counter runs 1..55. On reaching 55 it returns to 0 and rollOver runs, which is about 54.1 s
// after the start.
void StreamingAsrService::timeSource() {
    reconnectsThisTick_ = 0;
    if (reconnectDue_) {
        reconnectDue_ = false;
        reConnectWebSocket();
    }
    if (++timeIndex_ < kRollOverTicks) return;
    timeIndex_ = 0;
    rollOver();
}

// A chunk that sendAudio refuses is put back, so a later call sends it and it is not lost. The
// loop ends when no whole chunk is left, the connection is no longer open or the end has gone out.
void StreamingAsrService::sendChunks() {
    while (webSocket_ && webSocket_->isOpen() && !streamEnded_) {
        auto chunk = buffer_.takeChunk();
        if (!chunk) return;
        if (!sendAudio(*chunk)) {
            buffer_.putBack(*chunk);
            return;
        }
    }
}

// streamEnded_ lets the end go out once per connection and stops sendChunks afterwards. The
// silence timer closes a stream that gives no closing result within kSilenceSeconds. streamResult
// and closeWithoutFinal cancel it.
void StreamingAsrService::finishStream() {
    if (!webSocket_ || !webSocket_->isOpen() || streamEnded_) return;
    sendChunks();
    sendEnd(buffer_.takeAll());
    streamEnded_ = true;
    silence_ = links_.dispatch->after(kSilenceSeconds, [this] {
        HXLog("no closing result {} s after the stream's end: closing it", kSilenceSeconds);
        closeWithoutFinal("silent");
        if (webSocket_) webSocket_->close();
    });
}

// finalSeen_ limits this to one run per connection, whether the silence timer or the close
// callback calls it. Shown text is kept by an empty type-3 report. A stream with no text is a
// failure only after the session's end, because while the key is held a replacement connection
// follows.
void StreamingAsrService::closeWithoutFinal(const char* why) {
    if (finalSeen_) return;
    finalSeen_ = true;
    silence_.cancel();
    if (partialShown_) {
        HXLog("stream closed without its closing result ({}): its text stands", why);
        stream_(std::string(), 3);
    } else if (isEnd_) {
        HXLog("stream closed without any result ({})", why);
        showFailure();
    }
}

// A non-last result passes through, and non-empty text of type 1 or 2 marks partial text as shown.
// For a last result, finalSeen_ is set before the socket closes, so the close callback's
// closeWithoutFinal does nothing. With replaces, the text goes out as type 1 and an empty type 3
// closes it. Otherwise the text itself is the type-3 result.
void StreamingAsrService::streamResult(const std::string& text, int64_t type, bool last,
                                       bool replaces) {
    if (!last) {
        if ((type == 1 || type == 2) && !text.empty()) partialShown_ = true;
        stream_(text, type);
        return;
    }
    finalSeen_ = true;
    silence_.cancel();
    if (webSocket_) webSocket_->close();
    if (replaces) {
        stream_(text, 1);
        stream_(std::string(), 3);
    } else {
        stream_(text, 3);
    }
}

void StreamingAsrService::showFailure() {
    links_.showFailure(kFailureText);
}

void StreamingAsrService::webSocketDidOpen() {
    logOpened();
    isConnected_ = true;
    sendChunks();
    // A press shorter than the handshake: its audio and the stream's end go out now.
    if (isEnd_) finishStream();
}

void StreamingAsrService::webSocketDidFailWithError(const std::string& reason) {
    logFailed(reason);
    isConnected_ = false;
    showFailure();
}

// Every close, clean or not, first settles the stream that closed and then asks for a replacement.
// reconnectNow declines once the session has ended.
void StreamingAsrService::webSocketDidClose(int code, const std::string&, bool wasClean) {
    HXLog("close socket ---{}--- (code {}, {})", "webSocketDidClose", code,
          wasClean ? "clean" : "not clean");
    isConnected_ = false;
    closeWithoutFinal("closed");
    reConnectWebSocket();
}

void StreamingAsrService::webSocketDidReceiveMessage(const WebSocketMessage& message) {
    received(message);
}

// The deferred call holds only a weak pointer to alive_, so a service destroyed before that
// main-loop turn is skipped.
void StreamingAsrService::reConnectWebSocket() {
    if (!reconnectLater_) return reconnectNow();
    std::weak_ptr<StreamingAsrService*> alive = alive_;
    links_.dispatch->async([alive] {
        if (auto self = alive.lock()) (*self)->reconnectNow();
    });
}

// Example: a peer that closes each connection at once gets three new ones within one tick. The
// fourth sets reconnectDue_, and the next timeSource makes it. The log line appears only for the
// first deferral.
void StreamingAsrService::reconnectNow() {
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

}  // namespace mivora

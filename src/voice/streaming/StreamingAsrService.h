#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/Dispatch.h"
#include "platform/WebSocketClient.h"
#include "voice/AudioAsrSuperService.h"
#include "voice/streaming/PcmChunkBuffer.h"
#include "voice/streaming/StreamingLinks.h"

namespace mivora {

// What the two streaming dictation services share: one WebSocket connection per stream, PCM
// sent in 40 ms chunks while the connection is open, a 1-second timer that rolls the stream
// over every 55 ticks while the key is held, replacement of a connection that closes while the
// key is held (at most a few per tick), and one closing result per stream. A stream that ends
// without its closing result (the service goes silent after the stream's end, or the
// connection closes first) closes with the partial text it showed; at the session's end, one
// that showed none is told to the user as a network failure. A service says how
// it connects, how audio and the end of a stream go out, what the 55th tick does and how a
// reply reads. Everything, the socket included, lives on the main loop.
class StreamingAsrService : public AudioAsrSuperService {
  public:
    static constexpr int64_t kRollOverTicks = 55;
    // A peer that closes every connection at once is not answered by a reconnection storm: past
    // this many in one timer tick, the next one waits for the following tick.
    static constexpr int kReconnectsPerTick = 3;
    // How long a service may stay silent after the end of a stream before the stream is closed
    // without it.
    static constexpr double kSilenceSeconds = 10;

    ~StreamingAsrService() override;

    void beginAsrRecognition() override;
    void pcmDataWorkWithPcm(const Bytes& pcm) override;
    void endAsrRecognition() override;

    void requestWebSocket();
    void createTimer();
    void stopTimer();
    void timeSource();
    void webSocketDidOpen();
    void webSocketDidFailWithError(const std::string& reason);
    void webSocketDidClose(int code, const std::string& reason, bool wasClean);
    void webSocketDidReceiveMessage(const WebSocketMessage& message);
    void reConnectWebSocket();

    bool isEnd() const { return isEnd_; }
    bool isConnected() const { return isConnected_; }
    int64_t timeIndex() const { return timeIndex_; }
    size_t bufferedBytes() const { return buffer_.size(); }

  protected:
    // reconnectLater: a replacement connection is made on a later turn of the main loop rather
    // than inside the closing callback.
    StreamingAsrService(Collaborators collaborators, StreamingLinks links, bool reconnectLater);

    // The request for a new connection; none when the service is not configured (the reason
    // is the service's to log, the toast the base's).
    virtual std::optional<WebSocketRequest> connectionRequest() = 0;
    // One whole chunk on the open connection; false keeps it for the next try.
    virtual bool sendAudio(const Bytes& chunk) = 0;
    // What is left under a chunk (maybe nothing), then the end of the stream.
    virtual void sendEnd(const Bytes& rest) = 0;
    // The 55th tick while the key is held.
    virtual void rollOver() = 0;
    // A message of the current connection.
    virtual void received(const WebSocketMessage& message) = 0;
    virtual void logOpened() = 0;
    virtual void logFailed(const std::string& reason) = 0;

    // Whole chunks while the connection is open and its stream still takes audio.
    void sendChunks();
    // The rest of the buffer, then the stream's end, once per open connection.
    void finishStream();
    // A result of the current stream; a last one closes the stream and its connection (a
    // closing piece that replaces the partial text replaces it and then closes).
    void streamResult(const std::string& text, int64_t type, bool last, bool replaces);
    // The current connection gave its last result: whatever it says afterwards is ignored.
    bool finalSeen() const { return finalSeen_; }
    // Toasts the network failure.
    void showFailure();

    const StreamingLinks& links() const { return links_; }
    WebSocketConnection* webSocket() const { return webSocket_.get(); }

  private:
    void reconnectNow();
    // Closes the current stream without its closing result: its partial text becomes the
    // result; at the session's end, no text at all is a network failure.
    void closeWithoutFinal(const char* why);

    StreamingLinks links_;
    bool reconnectLater_;
    std::unique_ptr<WebSocketConnection> webSocket_;
    bool isEnd_ = true;
    bool isConnected_ = false;
    bool streamEnded_ = false;  // the stream's end went out on the current connection
    bool finalSeen_ = false;    // the current connection gave its closing result
    bool partialShown_ = false;  // the current stream reported text not yet closed
    int reconnectsThisTick_ = 0;
    bool reconnectDue_ = false;
    int64_t timeIndex_ = 0;
    PcmChunkBuffer buffer_;
    TimerHandle firstTick_;
    TimerHandle timer_;
    TimerHandle silence_;  // from the stream's end until its closing result
    AudioAsrSuperService::ResultReporter stream_;
    // Deferred reconnections hold the service through this, weakly.
    std::shared_ptr<StreamingAsrService*> alive_ = std::make_shared<StreamingAsrService*>(this);
};

}  // namespace mivora

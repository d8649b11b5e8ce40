#pragma once

#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "platform/Dispatch.h"
#include "platform/WebSocketClient.h"
#include "voice/AudioAsrSuperService.h"
#include "voice/streaming/PcmChunkBuffer.h"
#include "voice/streaming/StreamingLinks.h"

namespace mivora {

// Streaming dictation over one signed WebSocket connection per stream. PCM goes out in 40 ms
// frames; a 1-second timer ends the stream every 55 ticks so a long press is recognised in
// consecutive streams. Everything, the socket included, lives on the main loop.
class HXiFlyWebApiAsrService : public AudioAsrSuperService {
  public:
    static constexpr int64_t kRollOverTicks = 55;
    static constexpr double kConnectTimeoutSeconds = 60;
    // A peer that closes every connection at once is not answered by a reconnection storm: past
    // this many in one timer tick, the next one waits for the following tick.
    static constexpr int kReconnectsPerTick = 3;

    static HXiFlyWebApiAsrService& sharedHXiFlyWebApiAsrService();

    HXiFlyWebApiAsrService(Collaborators collaborators, StreamingLinks links);
    ~HXiFlyWebApiAsrService() override;

    void beginAsrRecognition() override;
    void pcmDataWorkWithPcm(const Bytes& pcm) override;
    void endAsrRecognition() override;

    void requestWebSocket();
    void createTimer();
    void timeSource();
    void resultDictionary(const nlohmann::json& reply);
    void sendFirstAudio(const Bytes& chunk);
    void sendCenterAudio(const Bytes& chunk);
    void sendLastAudio();
    void webSocketDidOpen();
    void webSocketDidFailWithError(const std::string& reason);
    void webSocketDidClose(int code, const std::string& reason, bool wasClean);
    void webSocketDidReceiveMessage(const WebSocketMessage& message);
    void reConnectWebSocket();

    bool isEnd() const { return isEnd_; }
    bool isConnected() const { return isConnected_; }
    int64_t timeIndex() const { return timeIndex_; }
    size_t bufferedBytes() const { return buffer_.size(); }

  private:
    // Whole chunks while the connection is open and its stream still takes audio.
    void sendChunks();
    // The rest of the buffer, then the last frame; the connection's stream takes nothing more.
    void finishStream();
    void sendChunk(const Bytes& chunk);
    void stopTimer();

    StreamingLinks links_;
    std::unique_ptr<WebSocketConnection> webSocket_;
    bool isEnd_ = true;
    bool isConnected_ = false;
    bool streamEnded_ = false;  // the last frame went out on the current connection
    bool finalSeen_ = false;    // the current connection gave its closing reply
    int reconnectsThisTick_ = 0;
    bool reconnectDue_ = false;
    int64_t timeIndex_ = 0;
    PcmChunkBuffer buffer_;
    TimerHandle firstTick_;
    TimerHandle timer_;
    ResultReporter stream_;
};

}  // namespace mivora

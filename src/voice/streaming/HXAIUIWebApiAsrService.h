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

// Semantic dictation over a checksum-authenticated WebSocket connection: raw 40 ms PCM chunks,
// the rest and "--end--" at the end, a new connection every 55 timer ticks while the key is
// held. Everything, the socket included, lives on the main loop.
class HXAIUIWebApiAsrService : public AudioAsrSuperService {
  public:
    static constexpr int64_t kRollOverTicks = 55;
    static constexpr double kConnectTimeoutSeconds = 10;
    // A peer that closes every connection at once is not answered by a reconnection storm: past
    // this many in one timer tick, the next one waits for the following tick.
    static constexpr int kReconnectsPerTick = 3;

    static HXAIUIWebApiAsrService& sharedHXAIUIWebApiAsrService();

    HXAIUIWebApiAsrService(Collaborators collaborators, StreamingLinks links);
    ~HXAIUIWebApiAsrService() override;

    void beginAsrRecognition() override;
    void pcmDataWorkWithPcm(const Bytes& pcm) override;
    void endAsrRecognition() override;

    void requestWebSocket();
    std::string getAuthId() const;
    void createTimer();
    void stopTimer();
    void timeSource();
    void getCompleteResultFromDic(const nlohmann::json& reply);
    void webSocketDidOpen();
    void webSocketDidFailWithError(const std::string& reason);
    void webSocketDidClose(int code, const std::string& reason, bool wasClean);
    void webSocketDidReceiveMessage(const WebSocketMessage& message);
    void reConnectWebSocket();

    bool isEnd() const { return isEnd_; }
    int64_t timeIndex() const { return timeIndex_; }
    size_t bufferedBytes() const { return buffer_.size(); }

  private:
    void sendChunks();
    // The rest of the buffer and the end marker, once, on an open connection.
    void finishStream();

    StreamingLinks links_;
    std::unique_ptr<WebSocketConnection> webSocket_;
    bool isEnd_ = true;
    bool endSent_ = false;    // "--end--" went out on the current connection
    bool finalSeen_ = false;  // the current connection gave its last reply
    int reconnectsThisTick_ = 0;
    bool reconnectDue_ = false;
    int64_t timeIndex_ = 0;
    PcmChunkBuffer buffer_;
    TimerHandle firstTick_;
    TimerHandle timer_;
    ResultReporter stream_;
    // Deferred reconnections hold the service through this, weakly.
    std::shared_ptr<HXAIUIWebApiAsrService*> alive_ =
        std::make_shared<HXAIUIWebApiAsrService*>(this);
};

}  // namespace mivora

#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "voice/streaming/StreamingAsrService.h"

namespace mivora {

// Semantic dictation over a checksum-authenticated WebSocket connection: raw 40 ms PCM chunks,
// the rest and "--end--" at the end; the 55th tick closes the connection while the key is held.
class HXAIUIWebApiAsrService : public StreamingAsrService {
  public:
    static constexpr double kConnectTimeoutSeconds = 10;

    static HXAIUIWebApiAsrService& sharedHXAIUIWebApiAsrService();

    HXAIUIWebApiAsrService(Collaborators collaborators, StreamingLinks links);

    // Host, application id and key are all set.
    bool isConfigured() const override;

    std::string getAuthId() const;
    void getCompleteResultFromDic(const nlohmann::json& reply);

  private:
    std::optional<WebSocketRequest> connectionRequest() override;
    bool sendAudio(const Bytes& chunk) override;
    void sendEnd(const Bytes& rest) override;
    void rollOver() override;
    void received(const WebSocketMessage& message) override;
    void logOpened() override;
    void logFailed(const std::string& reason) override;
};

}  // namespace mivora

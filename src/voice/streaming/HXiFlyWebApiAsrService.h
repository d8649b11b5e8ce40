#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "voice/streaming/StreamingAsrService.h"

namespace mivora {

// Streaming dictation over one signed WebSocket connection per stream: JSON frames of Base64
// audio, the first one carrying the language choice, and a last frame that asks the service
// for the stream's closing result; the 55th tick sends it while the key is held.
class HXiFlyWebApiAsrService : public StreamingAsrService {
  public:
    static constexpr double kConnectTimeoutSeconds = 60;

    static HXiFlyWebApiAsrService& sharedHXiFlyWebApiAsrService();

    HXiFlyWebApiAsrService(Collaborators collaborators, StreamingLinks links);

    // Host, application id, key and secret are all set.
    bool isConfigured() const override;

    void resultDictionary(const nlohmann::json& reply);
    void sendFirstAudio(const Bytes& chunk);
    void sendCenterAudio(const Bytes& chunk);
    void sendLastAudio();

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

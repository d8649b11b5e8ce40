#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/WebSocketClient.h"

namespace mivora::test {

// A WebSocket client whose connections the test opens, fails, closes and feeds by hand. Each
// connection's record outlives the connection object, so a test can see what a dropped one sent.
class FakeWebSocketClient : public WebSocketClient {
  public:
    struct Record {
        WebSocketRequest request;
        WebSocketConnection::Handlers handlers;
        WebSocketConnection::State state = WebSocketConnection::State::Connecting;
        std::vector<WebSocketMessage> sent;
        bool dropped = false;
        bool closeRequested = false;

        // What the peer does; callbacks reach the owner unless it dropped the connection.
        void open();
        void fail(const std::string& reason);
        void serverClose(int code = 1000, bool clean = true);
        void receive(const std::string& text);
        // Completes a close the owner asked for.
        void finishClose();
        std::vector<std::string> sentTexts() const;
    };

    std::unique_ptr<WebSocketConnection> connect(const WebSocketRequest& request,
                                                 WebSocketConnection::Handlers handlers) override;

    const std::vector<std::shared_ptr<Record>>& connections() const { return records_; }
    Record& last() { return *records_.back(); }

  private:
    std::vector<std::shared_ptr<Record>> records_;
};

}  // namespace mivora::test

#pragma once

#include <map>
#include <memory>
#include <string>

#include "platform/WebSocketClient.h"

typedef struct _SoupSession SoupSession;

namespace mivora {

// WebSocketClient on libsoup 3 sessions of the main context: one for direct connections and one
// per proxy, each trusting what SoupTls says.
class SoupWebSocketClient : public WebSocketClient {
  public:
    explicit SoupWebSocketClient(std::string caFile = {});
    ~SoupWebSocketClient() override;
    SoupWebSocketClient(const SoupWebSocketClient&) = delete;
    SoupWebSocketClient& operator=(const SoupWebSocketClient&) = delete;

    std::unique_ptr<WebSocketConnection> connect(const WebSocketRequest& request,
                                                 WebSocketConnection::Handlers handlers) override;

  private:
    SoupSession* sessionFor(const std::string& proxy);

    std::string caFile_;
    std::string tlsProblem_;
    std::map<std::string, SoupSession*> sessions_;  // by proxy, "" for direct
};

}  // namespace mivora

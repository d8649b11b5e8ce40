#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace mivora {

// One connection attempt. The URL carries credentials for some services: it is never logged.
struct WebSocketRequest {
    std::string url;             // ws:// or wss://
    double timeoutSeconds = 60;  // bounds the connect and the handshake
    // HTTP CONNECT proxy as "host:port"; empty: a direct connection.
    std::string proxy;
};

struct WebSocketMessage {
    bool text = false;
    std::vector<uint8_t> data;
    std::string asText() const { return std::string(data.begin(), data.end()); }
};

// A WebSocket connection, used on the main loop only; every callback runs there. Dropping the
// object closes the connection and silences it: no callback follows.
class WebSocketConnection {
  public:
    enum class State { Connecting, Open, Closing, Closed };

    struct Handlers {
        std::function<void()> opened;
        // The connection never opened: refused handshake, time-out, TLS or proxy failure. The
        // reason is safe to log.
        std::function<void(const std::string& reason)> failed;
        // An open connection ended (either side closed it, or it broke: wasClean false). Also
        // after close() on a connection that was still connecting.
        std::function<void(int code, const std::string& reason, bool wasClean)> closed;
        std::function<void(const WebSocketMessage&)> received;
    };

    virtual ~WebSocketConnection() = default;

    virtual State state() const = 0;
    bool isOpen() const { return state() == State::Open; }
    // False (nothing sent) unless the connection is open.
    virtual bool sendBinary(const uint8_t* data, size_t size) = 0;
    bool sendBinary(const std::vector<uint8_t>& data) {
        return sendBinary(data.data(), data.size());
    }
    bool sendBinary(std::string_view data) {
        return sendBinary(reinterpret_cast<const uint8_t*>(data.data()), data.size());
    }
    virtual bool sendText(std::string_view text) = 0;
    // Starts the closing handshake; closed() follows.
    virtual void close() = 0;
    // The host the connection goes to: what a log line may name.
    virtual std::string host() const = 0;
};

// Makes connections; the shared instance runs on libsoup unless a test installed its own.
class WebSocketClient {
  public:
    virtual ~WebSocketClient() = default;

    // Starts connecting at once; exactly one of opened() and failed() follows (unless the
    // connection is dropped first).
    virtual std::unique_ptr<WebSocketConnection> connect(
        const WebSocketRequest& request, WebSocketConnection::Handlers handlers) = 0;

    // The host of a ws/wss URL, without port or credentials; empty when it has none.
    static std::string hostOf(const std::string& url);

    static WebSocketClient& shared();
    // Installs c as the process-wide client (nullptr restores the real one). For tests.
    static void setShared(WebSocketClient* c);
};

}  // namespace mivora

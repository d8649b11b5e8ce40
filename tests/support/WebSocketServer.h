#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/HttpClient.h"
#include "platform/WebSocketClient.h"

typedef struct _SoupServer SoupServer;
typedef struct _SoupWebsocketConnection SoupWebsocketConnection;

namespace mivora::test {

// What a WebSocket server saw of an upgrade request.
struct WsHandshake {
    std::string path;
    std::string rawQuery;
    HttpFields query;  // names and values with only %XX decoded ("+" stays "+")
    std::map<std::string, std::string> headers;  // names in lower case
    std::string value(const std::string& name) const;
};

// How it answers: status 101 upgrades, any other status refuses; delay holds the answer back on
// the main loop (real seconds).
struct WsHandshakeAnswer {
    int status = 101;
    double delay = 0;
};

// One accepted connection, server side.
class WsPeer {
  public:
    explicit WsPeer(SoupWebsocketConnection* socket, WsHandshake handshake);
    ~WsPeer();
    WsPeer(const WsPeer&) = delete;
    WsPeer& operator=(const WsPeer&) = delete;

    void sendText(const std::string& text);
    void close(int code = 1000);
    const WsHandshake& handshake() const { return handshake_; }
    const std::vector<WebSocketMessage>& received() const { return received_; }
    bool closed() const { return closed_; }
    int closeCode() const { return closeCode_; }

    std::function<void(WsPeer&, const WebSocketMessage&)> onMessage;

    static void messageArrived(SoupWebsocketConnection*, int type, void* bytes, void* data);
    static void closedNow(SoupWebsocketConnection*, void* data);

  private:
    SoupWebsocketConnection* socket_;
    WsHandshake handshake_;
    std::vector<WebSocketMessage> received_;
    bool closed_ = false;
    int closeCode_ = 0;
};

// A libsoup WebSocket server on 127.0.0.1 at an ephemeral port, on the default main context
// (turn it with runMainLoopUntil). With certificate and key PEM it speaks TLS (wss).
class WebSocketServer {
  public:
    using HandshakeCheck = std::function<WsHandshakeAnswer(const WsHandshake&)>;
    using MessageHandler = std::function<void(WsPeer&, const WebSocketMessage&)>;
    // Called once a connection is up, before its first message.
    using OpenHandler = std::function<void(WsPeer&)>;

    WebSocketServer();
    WebSocketServer(const std::string& certificatePem, const std::string& keyPem);
    ~WebSocketServer();
    WebSocketServer(const WebSocketServer&) = delete;
    WebSocketServer& operator=(const WebSocketServer&) = delete;

    void on(const std::string& path, HandshakeCheck check, MessageHandler message,
            OpenHandler open = {});

    uint16_t port() const { return port_; }
    std::string url(const std::string& pathAndQuery) const;
    std::string hostAndPort() const;
    // Every upgrade request, refused ones included.
    const std::vector<WsHandshake>& handshakes() const { return handshakes_; }
    const std::vector<std::shared_ptr<WsPeer>>& peers() const { return peers_; }

    struct Impl;
    // For the libsoup callbacks.
    void noteHandshake(const WsHandshake& handshake);
    void acceptPeer(const std::string& path, WsHandshake handshake,
                    SoupWebsocketConnection* socket);

  private:
    void start(const std::string& certificatePem, const std::string& keyPem);
    std::unique_ptr<Impl> impl_;
    uint16_t port_ = 0;
    bool tls_ = false;
    std::vector<WsHandshake> handshakes_;
    std::vector<std::shared_ptr<WsPeer>> peers_;
};

// Percent-decoding of a query part, "+" left as it is.
std::string strictPercentDecode(const std::string& text);

}  // namespace mivora::test

#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/HttpClient.h"
#include "support/Wait.h"

typedef struct _SoupServer SoupServer;

typedef struct _SoupServer SoupServer;

namespace mivora::test {

// A libsoup server on 127.0.0.1 at an ephemeral port; HTTPS when a certificate is given. Throws
// when it cannot listen.
struct SoupLoopback {
    SoupServer* server = nullptr;
    uint16_t port = 0;
    bool tls = false;
};
SoupLoopback listenOnLoopback(const std::string& certificatePem, const std::string& keyPem);

// What a test server saw.
struct ServedRequest {
    std::string method;
    std::string path;
    std::string rawQuery;
    HttpFields query;                            // decoded
    std::map<std::string, std::string> headers;  // names in lower case
    std::string body;
};

// What it answers. delay holds the reply back on the main loop; silent never answers (the
// request hangs until the client gives up or the server goes away).
struct ServedReply {
    int status = 200;
    std::string contentType = "application/json";
    std::string body;
    double delay = 0;
    bool silent = false;
    std::map<std::string, std::string> headers;

    static ServedReply json(const std::string& text, int status = 200) {
        ServedReply r;
        r.status = status;
        r.body = text;
        return r;
    }
};

// A libsoup server on 127.0.0.1 at an ephemeral port, answering on the default main context
// (tests turn it with runMainLoopUntil). With certificate and key PEM it speaks HTTPS.
class LoopbackServer {
  public:
    using Handler = std::function<ServedReply(const ServedRequest&)>;

    LoopbackServer();
    LoopbackServer(const std::string& certificatePem, const std::string& keyPem);
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    // Answers requests under path (exact match) with handler; unknown paths get 404.
    void on(const std::string& path, Handler handler);
    void on(const std::string& path, ServedReply reply);

    uint16_t port() const { return port_; }
    // "http://127.0.0.1:<port>" (or https) followed by path.
    std::string url(const std::string& path = "") const;
    // "127.0.0.1:<port>": a host for settings that hold host names.
    std::string hostAndPort() const;
    const std::vector<ServedRequest>& requests() const { return requests_; }

    // A loopback port that nothing listens on.
    static uint16_t closedPort();

    struct Impl;

  private:
    void start(const std::string& certificatePem, const std::string& keyPem);
    std::unique_ptr<Impl> impl_;
    uint16_t port_ = 0;
    bool tls_ = false;
    std::vector<ServedRequest> requests_;
};

}  // namespace mivora::test

#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/WebSocketServer.h"

namespace mivora::test {

// A stand-in for the streaming dictation service on 127.0.0.1 over TLS. It checks what the real
// one would: the signature recomputed from the upgrade URL (401 when it does not match), the
// date's freshness, every frame's members and their order; and it plays a script.
class FakeIatServer {
  public:
    enum class Script {
        PartialsThenFinal,  // "rpl" after the first frame, "apd" final after the last
        ErrorCode,          // an error reply after the first frame, then the final as usual
        CloseMidStream,     // the first connection is closed after its first frame
        DelayedHandshake,   // every upgrade is answered after handshakeDelay seconds
    };

    struct Stream {
        std::vector<int> statuses;  // status of each frame in order
        size_t audioBytes = 0;
        nlohmann::json business;  // of the first frame
        std::vector<std::string> problems;
    };

    FakeIatServer(const std::string& certificatePem, const std::string& keyPem, std::string appId,
                  std::string apiKey, std::string apiSecret);

    Script script = Script::PartialsThenFinal;
    double handshakeDelay = 0.3;

    std::string host() const { return server_.hostAndPort(); }
    int refusedHandshakes() const { return refused_; }
    const std::vector<Stream>& streams() const { return streams_; }
    // Every problem seen in any stream or handshake.
    std::vector<std::string> problems() const;

  private:
    WsHandshakeAnswer check(const WsHandshake& handshake);
    void frame(WsPeer& peer, size_t stream, const WebSocketMessage& message);

    WebSocketServer server_;
    std::string appId_, apiKey_, apiSecret_;
    int refused_ = 0;
    std::vector<std::string> handshakeProblems_;
    std::vector<Stream> streams_;
};

}  // namespace mivora::test

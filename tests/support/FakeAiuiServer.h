#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "support/WebSocketServer.h"

namespace mivora::test {

// A stand-in for the semantic dictation service on 127.0.0.1 over TLS. It checks the checksum
// recomputed from the upgrade URL (401 when it does not match), the parameter object, the raw
// chunks and the end marker; it answers a partial result after the first chunk and the finished
// result after the end marker.
class FakeAiuiServer {
  public:
    enum class Script { PartialsThenFinal, ErrorCode, CloseMidStream, DelayedHandshake };

    struct Stream {
        std::vector<size_t> chunks;  // sizes of the audio messages
        bool ended = false;
        nlohmann::json param;
        std::vector<std::string> problems;
    };

    FakeAiuiServer(const std::string& certificatePem, const std::string& keyPem, std::string appId,
                   std::string apiKey);

    Script script = Script::PartialsThenFinal;
    double handshakeDelay = 0.3;

    std::string host() const { return server_.hostAndPort(); }
    int refusedHandshakes() const { return refused_; }
    const std::vector<Stream>& streams() const { return streams_; }
    std::vector<std::string> problems() const;

  private:
    WsHandshakeAnswer check(const WsHandshake& handshake);
    void message(WsPeer& peer, size_t stream, const WebSocketMessage& message);

    WebSocketServer server_;
    std::string appId_, apiKey_;
    int refused_ = 0;
    std::vector<nlohmann::json> params_;  // of accepted handshakes, in order
    std::vector<Stream> streams_;
};

// Standard padded Base64 to bytes, NULs included; nullopt when it is not that.
std::optional<std::string> decodeBase64Bytes(const std::string& text);

}  // namespace mivora::test

#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mivora {

// The wire format of the streaming dictation service: the signed connection URL, the three
// kinds of audio frame and the replies. Pure functions.
class IatProtocol {
  public:
    static constexpr const char* kPath = "/v2/iat";

    struct Credentials {
        std::string host;
        std::string appId;
        std::string apiKey;
        std::string apiSecret;
    };

    struct LanguageChoice {
        std::string accent;
        std::string rlang;
        bool operator==(const LanguageChoice&) const = default;
    };

    // One reply as the service's client reads it.
    struct Reply {
        // None: present but unreadable, which is no success either.
        std::optional<int64_t> code = 0;
        std::string text;  // the first candidates joined, punctuation mapped
        std::string pgs;   // "rpl", "apd" or empty
        bool last = false;
        // 1 replaces the partial text, 2 extends it, 3 closes the stream, 0 otherwise.
        int64_t type() const;
    };

    // Base64 HMAC-SHA256 over "host: H\ndate: D\nGET /v2/iat HTTP/1.1".
    static std::string signature(const Credentials& c, const std::string& date);
    // The Base64 authorization text that carries the key and the signature.
    static std::string authorization(const Credentials& c, const std::string& date);
    // "wss://host/v2/iat?authorization=..&date=..&host=..", query-encoded as a whole.
    static std::string signedUrl(const Credentials& c, const std::string& date);

    static LanguageChoice languageChoice(const std::string& dictationLanguage);

    static std::string firstFrame(const std::string& appId, const LanguageChoice& language,
                                  bool punctuation, const std::vector<uint8_t>& chunk);
    static std::string middleFrame(const std::vector<uint8_t>& chunk);
    static std::string lastFrame();

    // A reply object; fields of the wrong shape count as absent.
    static Reply parseReply(const nlohmann::json& reply);
};

}  // namespace mivora

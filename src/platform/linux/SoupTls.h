#pragma once

#include <string>

typedef struct _SoupSession SoupSession;

namespace mivora {

// The trust shared by HTTPS requests and secure WebSocket connections: the system's certificate
// authorities, or only those of the PEM file the setting `http_ca_file` names (tests use an
// authority made at run time). Certificates are always verified.
class SoupTls {
  public:
    static constexpr const char* kCaFileSetting = "http_ca_file";

    static std::string caFileFromSettings();

    // Makes session trust the authorities of caFile (empty: the system's). Answers why secure
    // connections must stay off (safe to log and to hand on as a failure reason), empty when
    // nothing is wrong.
    static std::string trust(SoupSession* session, const std::string& caFile);
};

}  // namespace mivora

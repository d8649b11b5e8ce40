#pragma once

#include <memory>
#include <set>
#include <string>

#include "platform/HttpClient.h"

typedef struct _SoupSession SoupSession;

namespace mivora {

// HttpClient on one libsoup 3 session of the main context. Each request carries its own time-out
// (a main-loop timer that cancels the transfer); replies are read in chunks so a reply longer than
// the request allows is cut off instead of held.
class SoupHttpClient : public HttpClient {
  public:
    // caFile: see SoupTls.
    explicit SoupHttpClient(std::string caFile = {});
    ~SoupHttpClient() override;
    SoupHttpClient(const SoupHttpClient&) = delete;
    SoupHttpClient& operator=(const SoupHttpClient&) = delete;

    std::shared_ptr<HttpTask> send(const HttpRequest& request, ReplyHandler done,
                                   FailureHandler failed, ProgressHandler progress = {}) override;

    struct Operation;

  private:
    SoupSession* session_ = nullptr;
    std::string tlsProblem_;  // set when the named CA file could not be read
    std::shared_ptr<std::set<Operation*>> live_ = std::make_shared<std::set<Operation*>>();
};

}  // namespace mivora

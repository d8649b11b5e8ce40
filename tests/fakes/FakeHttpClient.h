#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/HttpClient.h"

namespace mivora::test {

// Scripted HttpClient. Every request is recorded; a request whose URL contains a scripted
// fragment is answered through Dispatch::shared().async (so ManualDispatch::runPending delivers
// it), any other stays pending until the test answers it with reply() or fail(). A data: address
// is answered from its own text when the request accepts it, refused otherwise.
class FakeHttpClient : public HttpClient {
  public:
    struct Call {
        HttpRequest request;
        std::string url;  // with the query
        ReplyHandler done;
        FailureHandler failed;
        ProgressHandler progress;
        std::shared_ptr<HttpTask> task;
        bool answered = false;
    };

    std::shared_ptr<HttpTask> send(const HttpRequest& request, ReplyHandler done,
                                   FailureHandler failed, ProgressHandler progress = {}) override;

    // Answers every later request whose URL contains urlPart (the latest script wins).
    void script(const std::string& urlPart, HttpReply reply);
    void scriptJson(const std::string& urlPart, const std::string& json, int status = 200);
    void scriptFailure(const std::string& urlPart, std::string reason);

    // Answers a pending call directly (on the caller's stack).
    void reply(size_t index, HttpReply reply);
    void replyJson(size_t index, const std::string& json, int status = 200);
    void fail(size_t index, std::string reason);

    std::vector<Call>& calls() { return calls_; }
    // The last call whose URL contains urlPart, or nullptr.
    Call* last(const std::string& urlPart);

    static HttpReply jsonReply(const std::string& json, int status = 200);

  private:
    struct Script {
        std::string urlPart;
        std::optional<HttpReply> reply;
        std::string failure;
    };
    std::vector<Call> calls_;
    std::vector<Script> scripts_;
};

}  // namespace mivora::test

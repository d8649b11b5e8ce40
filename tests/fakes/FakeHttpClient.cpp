/*
 * send() records each request as a Call. For a data: URL or a URL matching a script, it queues the
 * answer on the shared dispatcher; any other call is left pending. reply() and fail() settle a
 * call by index, both for the queued answers and when a test calls them directly. A call is
 * therefore answered at most once, and never after its task is cancelled.
 */
#include "fakes/FakeHttpClient.h"

#include "platform/Dispatch.h"

namespace mivora::test {

std::shared_ptr<HttpTask> FakeHttpClient::send(const HttpRequest& request, ReplyHandler done,
                                               FailureHandler failed, ProgressHandler progress) {
    Call call{request,           fullUrl(request),    std::move(done),
              std::move(failed), std::move(progress), std::make_shared<HttpTask>()};
    calls_.push_back(call);
    // The queued lambdas look the call up by index each time they run. An index stays valid when
    // later sends grow calls_, whereas a reference or pointer into the vector could dangle.
    size_t index = calls_.size() - 1;
    // data: addresses are answered from their own text (or refused), as the real client does.
    if (calls_[index].url.starts_with("data:")) {
        // A request that does not accept data URLs fails with "invalid URL", the same as one that
        // cannot be decoded. A decoded body longer than request.maxBytes fails with "reply too
        // long".
        auto decoded = request.acceptsDataUrls ? decodeDataUrl(calls_[index].url) : std::nullopt;
        Dispatch::shared().async([this, index, decoded] {
            if (decoded && decoded->body.size() <= calls_[index].request.maxBytes)
                reply(index, *decoded);
            else
                fail(index, decoded ? "reply too long" : "invalid URL");
        });
        return calls_[index].task;
    }
    // Scripts are searched newest first. With scripts for "api" and then "api/v2", a URL
    // containing both parts gets the "api/v2" answer. Only the first match is queued.
    for (auto it = scripts_.rbegin(); it != scripts_.rend(); ++it) {
        if (calls_[index].url.find(it->urlPart) == std::string::npos) continue;
        Script script = *it;
        Dispatch::shared().async([this, index, script] {
            if (script.reply)
                reply(index, *script.reply);
            else
                fail(index, script.failure);
        });
        break;
    }
    return calls_[index].task;
}

void FakeHttpClient::script(const std::string& urlPart, HttpReply reply) {
    scripts_.push_back({urlPart, std::move(reply), {}});
}

void FakeHttpClient::scriptJson(const std::string& urlPart, const std::string& json, int status) {
    script(urlPart, jsonReply(json, status));
}

void FakeHttpClient::scriptFailure(const std::string& urlPart, std::string reason) {
    scripts_.push_back({urlPart, std::nullopt, std::move(reason)});
}

void FakeHttpClient::reply(size_t index, HttpReply r) {
    Call& call = calls_.at(index);
    if (call.answered || call.task->isCancelled()) return;
    call.answered = true;
    // Progress is reported once, as already complete, before the reply handler runs: (512, 512)
    // for a 512-byte body.
    if (call.progress) call.progress(r.body.size(), r.body.size());
    // The handler is copied out before it is called. It then stays alive even if it sends new
    // requests that reallocate calls_ and move the stored Call.
    auto done = call.done;
    done(std::move(r));
}

void FakeHttpClient::replyJson(size_t index, const std::string& json, int status) {
    reply(index, jsonReply(json, status));
}

void FakeHttpClient::fail(size_t index, std::string reason) {
    Call& call = calls_.at(index);
    if (call.answered || call.task->isCancelled()) return;
    call.answered = true;
    auto failed = call.failed;
    failed(HttpFailure{0, std::move(reason)});
}

FakeHttpClient::Call* FakeHttpClient::last(const std::string& urlPart) {
    for (auto it = calls_.rbegin(); it != calls_.rend(); ++it)
        if (it->url.find(urlPart) != std::string::npos) return &*it;
    return nullptr;
}

HttpReply FakeHttpClient::jsonReply(const std::string& json, int status) {
    return HttpReply{status, "application/json", std::vector<uint8_t>(json.begin(), json.end())};
}

}  // namespace mivora::test

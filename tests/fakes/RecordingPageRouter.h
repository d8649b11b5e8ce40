#pragma once

#include <functional>
#include <string>
#include <vector>

#include "home/page/PageRequestRouter.h"

namespace mivora::test {

// Records every request. A synchronous one is answered at once with reply(request); an
// asynchronous one waits until the test calls complete().
class RecordingPageRouter : public PageRequestRouter {
  public:
    struct Call {
        std::string request;
        bool async = false;
        Completion completion;
    };

    void route(const std::string& request, bool async, Completion completion) override {
        calls.push_back({request, async, completion});
        if (!async) completion(true, reply(request));
    }
    void complete(size_t index, const std::string& text) { calls.at(index).completion(true, text); }

    std::function<std::string(const std::string&)> reply = [](const std::string& request) {
        return "{\"request\":\"" + request + "\"}";
    };
    std::vector<Call> calls;
};

}  // namespace mivora::test

#pragma once

#include <functional>
#include <string>

namespace mivora {

// Where the page host hands a page's request to the local web API.
class PageRequestRouter {
  public:
    // reply: the envelope's JSON text.
    using Completion = std::function<void(bool ok, const std::string& reply)>;

    virtual ~PageRequestRouter() = default;

    // async false: completion runs before route returns. async true: completion runs later on
    // the main loop, at most once, and never when the user cancelled what the request asked for.
    virtual void route(const std::string& request, bool async, Completion completion) = 0;
};

}  // namespace mivora

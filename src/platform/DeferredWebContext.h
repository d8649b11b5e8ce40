#pragma once

#include <functional>
#include <memory>

#include "platform/WebView.h"

namespace mivora {

// Stands for the engine's context while the engine is still loading, so that windows holding
// web views draw and answer at once. A view asked for before the engine is ready is a stand-in:
// its widget is an empty box, and what it is told (delegate, loads, scripts) is kept and handed,
// in order, to the engine's view made in its place once the engine is ready, on the main loop.
// Made after that, views are the engine's own.
class DeferredWebContext : public WebContext {
  public:
    struct Engine {
        // Making a view now would not wait for the engine.
        std::function<bool()> ready;
        // Calls back on the main loop once ready() holds, in the order asked.
        std::function<void(std::function<void()>)> whenReady;
        // The engine's context; waits for the engine where it is not ready.
        std::function<WebContext&()> context;
    };

    explicit DeferredWebContext(Engine engine);

    std::unique_ptr<WebView> makeWebView(const WebViewConfiguration& configuration) override;
    void clearWebsiteData(std::function<void(bool ok)> done) override;

  private:
    Engine engine_;
};

}  // namespace mivora

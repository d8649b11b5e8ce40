#include "platform/WebView.h"

#include <atomic>

#include "core/storage/Paths.h"
#include "platform/linux/WebKitModule.h"

namespace mivora {

namespace {
std::atomic<WebContext*> installed{nullptr};

// Starting the engine (its script engine, its graphics set-up) takes a good part of a second:
// windows that will hold web views take this stand-in and map before the engine starts with the
// first view.
class DeferredWebContext : public WebContext {
  public:
    std::unique_ptr<WebView> makeWebView(const WebViewConfiguration& configuration) override {
        return engine().makeWebView(configuration);
    }
    void clearWebsiteData(std::function<void(bool ok)> done) override {
        engine().clearWebsiteData(std::move(done));
    }

  private:
    WebContext& engine() {
        // Made on first use, on the main loop, and kept for the life of the process.
        static WebContext* context = webKitContextFactory()(Paths::webKitDataFolder().c_str(),
                                                            Paths::webKitCacheFolder().c_str());
        return *context;
    }
};
}  // namespace

WebContext& WebContext::shared() {
    if (WebContext* p = installed.load()) return *p;
    static auto* context = new DeferredWebContext;
    return *context;
}

void WebContext::setShared(WebContext* context) {
    installed.store(context);
}

}  // namespace mivora

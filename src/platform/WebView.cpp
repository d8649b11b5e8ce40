#include "platform/WebView.h"

#include <atomic>

#include "core/storage/Paths.h"
#include "platform/DeferredWebContext.h"
#include "platform/linux/WebKitModule.h"

namespace mivora {

namespace {
std::atomic<WebContext*> installed{nullptr};

// Made on first use, on the main loop, and kept for the life of the process.
WebContext& engine() {
    static WebContext* context = webKitContextFactory()(Paths::webKitDataFolder().c_str(),
                                                        Paths::webKitCacheFolder().c_str());
    return *context;
}
}  // namespace

WebContext& WebContext::shared() {
    if (WebContext* p = installed.load()) return *p;
    // Starting the engine (its libraries, its script engine, its graphics set-up) takes a good
    // part of a second: windows that hold web views map and draw before it is done.
    static auto* context =
        new DeferredWebContext({webKitModuleReady, whenWebKitModuleReady, engine});
    return *context;
}

void WebContext::setShared(WebContext* context) {
    installed.store(context);
}

}  // namespace mivora

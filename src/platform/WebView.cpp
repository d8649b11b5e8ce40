#include "platform/WebView.h"

#include <atomic>

#include "core/storage/Paths.h"
#include "platform/linux/WebKitGtkContext.h"

namespace mivora {

namespace {
std::atomic<WebContext*> installed{nullptr};
}

WebContext& WebContext::shared() {
    if (WebContext* p = installed.load()) return *p;
    // Made on first use, on the main loop, and kept for the life of the process.
    static auto* context = new WebKitGtkContext(Paths::webKitDataFolder(), Paths::webKitCacheFolder());
    return *context;
}

void WebContext::setShared(WebContext* context) {
    installed.store(context);
}

}  // namespace mivora

#include "home/page/WebKitWebsiteDataStore.h"

#include "platform/WebView.h"

namespace mivora {

void WebKitWebsiteDataStore::removeAllWebsiteData(std::function<void()> done) {
    // A failed clearing is logged by the context and never reported as done.
    context_.clearWebsiteData([done = std::move(done)](bool ok) {
        if (ok && done) done();
    });
}

}  // namespace mivora

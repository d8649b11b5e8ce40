#include "home/api/WebsiteDataStore.h"

#include "core/Log.h"

namespace mivora {

void LoggingWebsiteDataStore::removeAllWebsiteData(std::function<void()>) {
    // Nothing was removed, so the completion (which reports success) is not called.
    HXLog("website data not cleared: no web view store is connected");
}

}  // namespace mivora

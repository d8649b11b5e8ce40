#include "home/api/WebsiteDataStore.h"

#include "core/Log.h"

namespace mivora {

void LoggingWebsiteDataStore::removeAllWebsiteData(std::function<void()>) {
    // Nothing was removed, so the completion (which reports success) is not called.
    HXLog("website data not cleared: no web view store is connected");
}

namespace {

WebsiteDataStore*& installed() {
    static WebsiteDataStore* store = nullptr;
    return store;
}

// Forwards to whatever store is installed when the clearing is asked for.
class SharedStore : public WebsiteDataStore {
  public:
    void removeAllWebsiteData(std::function<void()> done) override {
        if (WebsiteDataStore* store = installed()) store->removeAllWebsiteData(std::move(done));
        else fallback_.removeAllWebsiteData(std::move(done));
    }

  private:
    LoggingWebsiteDataStore fallback_;
};

}  // namespace

WebsiteDataStore& WebsiteDataStore::shared() {
    static SharedStore store;
    return store;
}

void WebsiteDataStore::setShared(WebsiteDataStore* store) {
    installed() = store;
}

}  // namespace mivora

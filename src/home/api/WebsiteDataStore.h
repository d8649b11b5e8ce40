#pragma once

#include <functional>

namespace mivora {

// The web views' stored data (cookies, storage, caches). The page host supplies the store that
// clears it through WebKit; until then the logging store below stands in, which deletes nothing
// (WebKit's folders must never be removed under a live web view).
class WebsiteDataStore {
  public:
    virtual ~WebsiteDataStore() = default;
    // Removes every kind of data of every site; done runs on the main loop once it is gone.
    virtual void removeAllWebsiteData(std::function<void()> done) = 0;

    // The shared router's store: the one the page host set, else a logging one.
    static WebsiteDataStore& shared();
    static void setShared(WebsiteDataStore* store);
};

class LoggingWebsiteDataStore : public WebsiteDataStore {
  public:
    void removeAllWebsiteData(std::function<void()> done) override;
};

}  // namespace mivora

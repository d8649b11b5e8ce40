#pragma once

#include "home/api/WebsiteDataStore.h"

namespace mivora {

class WebContext;

// The web views' stored data, cleared through the engine's own data manager while views live.
class WebKitWebsiteDataStore : public WebsiteDataStore {
  public:
    explicit WebKitWebsiteDataStore(WebContext& context) : context_(context) {}
    void removeAllWebsiteData(std::function<void()> done) override;

  private:
    WebContext& context_;
};

}  // namespace mivora

#pragma once

#include <glib-object.h>

#include <filesystem>
#include <memory>

#include "platform/WebView.h"

typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitWebsiteDataManager WebKitWebsiteDataManager;

namespace mivora {

// WebKitGTK's web context with its website data and cache in the given folders. Every web view
// it makes gets its own user-content manager, so a script message names its view.
class WebKitGtkContext : public WebContext {
  public:
    WebKitGtkContext(const std::filesystem::path& dataFolder,
                     const std::filesystem::path& cacheFolder);
    ~WebKitGtkContext() override;
    WebKitGtkContext(const WebKitGtkContext&) = delete;
    WebKitGtkContext& operator=(const WebKitGtkContext&) = delete;

    std::unique_ptr<WebView> makeWebView(const WebViewConfiguration& configuration) override;
    void clearWebsiteData(std::function<void(bool ok)> done) override;

  private:
    WebKitWebsiteDataManager* dataManager_ = nullptr;
    WebKitWebContext* context_ = nullptr;
    bool viewMade_ = false;
    // A live view of our own pages, whose web process the next such view joins.
    GWeakRef ownPagesView_;
};

}  // namespace mivora

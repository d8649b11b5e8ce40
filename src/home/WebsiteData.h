#pragma once

typedef struct _WebKitWebContext WebKitWebContext;

namespace mivora {

// The one web context every page view is made with: WebKit keeps its website data and cache in
// the application's own WebKit folders, beside (never in place of) the logs, recordings and
// database, so the version wipe can remove them alone.
class WebsiteData {
  public:
    WebsiteData() = delete;
    static WebKitWebContext* context();
};

}  // namespace mivora

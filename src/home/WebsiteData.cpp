/*
 * Gives every page view one web context whose site data and cache live in the application's own
 * folders.
 */
#include "home/WebsiteData.h"

#include <webkit2/webkit2.h>

#include "core/storage/Paths.h"

namespace mivora {

WebKitWebContext* WebsiteData::context() {
    // Made once on first call; the context keeps its own reference to the manager, so the local
    // one is dropped.
    static WebKitWebContext* shared = [] {  // never destroyed
        WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
            "base-data-directory", Paths::webKitDataFolder().c_str(), "base-cache-directory",
            Paths::webKitCacheFolder().c_str(), nullptr);
        WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager);
        g_object_unref(manager);
        return context;
    }();
    return shared;
}

}  // namespace mivora

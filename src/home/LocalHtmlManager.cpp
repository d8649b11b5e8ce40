/*
 * Builds file: addresses for the bundled pages, choosing between the pendra_new and pendra_old
 * sets by whether the device profile lists buttons.
 */
#include "home/LocalHtmlManager.h"

#include <glibmm/convert.h>

#include "core/Log.h"
#include "core/storage/Paths.h"
#include "profiles/DeviceConfigManger.h"

namespace mivora {

std::string LocalHtmlManager::pageAddress(const std::string& set, const std::string& fragment) {
    // The path is normalised and turned into a file URI, with characters a URI cannot hold
    // escaped; a fragment such as "/feedback" gives "...index.html#/feedback".
    const auto index = (Paths::resources() / "pages" / set / "index.html").lexically_normal();
    std::string url = Glib::filename_to_uri(index.string());
    if (!fragment.empty()) url += "#" + fragment;
    return url;
}

bool LocalHtmlManager::profileHasButtons() {
    const auto buttons = DeviceConfigManger::sharedDeviceConfigManger().getButtonsConfigs();
    // A missing or non-array buttons entry counts the same as an empty list: no buttons.
    return buttons.is_array() && !buttons.empty();
}

std::string LocalHtmlManager::deviceUrl(int64_t page) {
    // The profile is read only for the device page.
    return deviceUrl(page, page == kDevicePage && profileHasButtons());
}

std::string LocalHtmlManager::deviceUrl(int64_t page, bool hasButtons) {
    // Indexed by page number; entry 0 is never used, since page 0 goes to the device set and
    // numbers outside 1 to 5 get no fragment.
    static const char* fragments[] = {"",          "/settings", "/service",
                                      "/feedback", "/navTab",   "/permission"};
    std::string url;
    if (page == kDevicePage)
        url = pageAddress(hasButtons ? "pendra_new" : "pendra_old", "");
    else
        url = pageAddress("common", page > 0 && page <= kPermissionPage ? fragments[page] : "");
    HXLog("device url == {}", url);
    return url;
}

std::string LocalHtmlManager::noDevicePaths() {
    const std::string url = pageAddress("common", "/noDevice");
    HXLog("noDevice url == {}", url);
    return url;
}

std::string LocalHtmlManager::devicePaths() {
    return pageAddress(profileHasButtons() ? "pendra_new" : "pendra_old", "/device");
}

}  // namespace mivora

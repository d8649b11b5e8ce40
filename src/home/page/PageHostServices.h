#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/WebView.h"

namespace mivora {

class Dispatch;
class NotificationCenter;
class PageRequestRouter;
class Workspace;

// What a page view reaches outside itself. The shared instance is wired to the application's
// stores and services; tests build their own.
struct PageHostServices {
    // Service settings read by the shared instance.
    static constexpr const char* kMakerHostsKey = "makerHosts";
    static constexpr const char* kVendorDomainKey = "vendorWebDomain";

    WebContext* context = nullptr;
    Dispatch* dispatch = nullptr;
    NotificationCenter* center = nullptr;
    // Made on the first request of the process.
    std::function<PageRequestRouter&()> router;
    // Fetches and offers a file; finished once that is over (offered and answered, or failed).
    std::function<void(const std::string& url, std::function<void()> finished)> downloadFile;
    std::function<bool(const std::string& url)> isDownload;
    // The login statistics event of a device page.
    std::function<void()> deviceStatistic;
    // Sets "isFirstOpened".
    std::function<void()> setFirstOpened;
    std::function<std::string()> userManualUrl;
    std::function<std::string()> webLanguageCode;
    std::function<std::optional<std::string>()> userToken;
    // Host names separated by commas: the maker's web pages, which may call the native side.
    std::function<std::string()> makerHosts;
    // The operating-system vendor's web domain, opened in the browser; empty: none.
    std::function<std::string()> vendorDomain;
    // Opens the manual and the vendor's pages in the browser.
    Workspace* workspace = nullptr;
    std::function<std::filesystem::path()> pagesFolder;
    // A page's file input; done gets the chosen paths, none when cancelled.
    std::function<void(const WebView::FileChooser&, std::function<void(std::vector<std::string>)>)>
        runFileChooser;

    // Scripts run before every page's own; none in the application (tests add an error catcher).
    std::vector<std::string> userScripts;

    static PageHostServices& shared();
};

}  // namespace mivora

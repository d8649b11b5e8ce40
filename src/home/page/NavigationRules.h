#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace mivora {

// Where a page's navigation goes, by its address and its frame. The rules, in order:
// 1. a "blob:" address is read by the page and handed over as a data address;
// 2. a download (the word "download" in the address, or a document's suffix) goes to the
//    downloader, unless it is one of our own pages;
// 3. "about:blank" goes nowhere;
// 4. the user manual (at or below its address) and the vendor's pages (its domain and the names
//    under it) open in the browser; any other scheme's address that mentions either goes nowhere;
// 5. everything else loads.
// Only the main frame reads blobs, downloads and opens the browser: a frame's blob or download
// goes nowhere, and a frame loads the manual and the vendor's pages in place. Pure: acting on the
// outcome is the caller's.
class NavigationRules {
  public:
    enum class Frame { Main, Inner, Unknown };
    enum class Decision {
        Load,
        Cancel,
        ReadBlob,
        Download,
        OpenInBrowser,
        // The rule depends on the frame, which is not known yet: ask again when it is.
        AskWithFrame,
    };
    struct Outcome {
        Decision decision = Decision::Load;
        // Why a navigation goes nowhere, for the log; empty where that needs no line.
        std::string_view refusal;
    };
    struct Settings {
        std::filesystem::path pagesFolder;
        std::string userManualUrl;  // empty: none
        std::string vendorDomain;   // empty: none
        std::function<bool(const std::string&)> isDownload;
    };

    static Outcome decide(const std::string& url, Frame frame, const Settings& settings);
};

}  // namespace mivora

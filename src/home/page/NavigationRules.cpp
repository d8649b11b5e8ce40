/*
 * decide is a chain of early returns, so the first rule that matches wins, in the order blob,
 * download, about:blank, manual or vendor, then load.
 */
#include "home/page/NavigationRules.h"

#include "home/page/PageAddress.h"

namespace mivora {

NavigationRules::Outcome NavigationRules::decide(const std::string& url, Frame frame,
                                                 const Settings& s) {
    // Main gets the main decision with no refusal and Inner gets the given outcome; Unknown yields
    // AskWithFrame, so the caller must ask again once the frame is known.
    const auto byFrame = [frame](Decision main, Outcome inner) -> Outcome {
        if (frame == Frame::Main) return {main, {}};
        if (frame == Frame::Inner) return inner;
        return {Decision::AskWithFrame, {}};
    };
    if (url.starts_with("blob:"))
        return byFrame(Decision::ReadBlob, {Decision::Cancel, "a frame's file refused"});
    if (!page_address::isOwnPage(url, s.pagesFolder) &&
        (url.find("download") != std::string::npos || (s.isDownload && s.isDownload(url))))
        return byFrame(Decision::Download, {Decision::Cancel, "a frame's download refused"});
    // Cancelled with an empty refusal, so nothing is logged.
    if (url == "about:blank") return {Decision::Cancel, {}};
    const bool manual = !s.userManualUrl.empty();
    const bool vendor = !s.vendorDomain.empty();
    if (page_address::isWebAddress(url)) {
        if ((manual && page_address::isUnderAddress(url, s.userManualUrl)) ||
            (vendor && page_address::isInDomain(url, s.vendorDomain)))
            return byFrame(Decision::OpenInBrowser, {Decision::Load, {}});
    } else if ((manual && url.find(s.userManualUrl) != std::string::npos) ||
               (vendor && url.find(s.vendorDomain) != std::string::npos)) {
        // Only the browser opens them, and only for http(s): never the desktop's handler of
        // whatever scheme a page names.
        return {Decision::Cancel, "a manual or vendor address of another scheme refused"};
    }
    return {Decision::Load, {}};
}

}  // namespace mivora

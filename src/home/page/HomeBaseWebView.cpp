#include "home/page/HomeBaseWebView.h"

#include <utility>

#include "core/Log.h"
#include "home/page/PageAddress.h"
#include "home/page/PageHostServices.h"
#include "platform/Dispatch.h"

namespace mivora {

namespace {

std::string call(const std::function<std::string()>& f) {
    return f ? f() : std::string();
}

}  // namespace

HomeBaseWebView::HomeBaseWebView(
    PageHostServices& services, const WebViewConfiguration& configuration,
    std::function<void(const std::string&, const std::optional<std::string>&)> onMessage)
    : services_(services), onMessage_(std::move(onMessage)) {
    WebViewConfiguration withScripts = configuration;
    withScripts.userScripts.insert(withScripts.userScripts.end(), services_.userScripts.begin(),
                                   services_.userScripts.end());
    view_ = services_.context->makeWebView(withScripts);
    view_->setDelegate(this);
}

HomeBaseWebView::~HomeBaseWebView() {
    *alive_ = false;
    view_->setDelegate(nullptr);
}

WebViewConfiguration HomeBaseWebView::getWebviewConfig() {
    WebViewConfiguration c;
    c.minimumFontSize = 0;
    c.javaScriptEnabled = true;
    c.javaScriptCanOpenWindowsAutomatically = true;
    c.applicationNameForUserAgent = kApplicationName;
    c.scriptMessageHandlers = {"CefViewQuery", "PlaySound"};
    return c;
}

std::string HomeBaseWebView::blobScript(const std::string& blobUrl) {
    return "var xhr = new XMLHttpRequest();xhr.open('GET', '" +
           page_address::singleQuotedInner(blobUrl) +
           "', true);xhr.responseType = 'blob';xhr.onload = function(e) {if (this.status == 200) "
           "{var blob = this.response;var reader = new FileReader();reader.readAsDataURL(blob);"
           "reader.onloadend = function() "
           "{window.webkit.messageHandlers.PlaySound.postMessage(reader.result);}}};xhr.send();";
}

std::string HomeBaseWebView::languageScript(const std::string& code) {
    return "setLang(" + page_address::scriptString(code) + ");";
}

std::string HomeBaseWebView::tokenScript(const std::optional<std::string>& token) {
    return "localStorage.setItem('PENDRA_TOKEN'," +
           page_address::scriptString(token.value_or("")) + ");";
}

bool HomeBaseWebView::isTrustedPage() const {
    const std::string url = view_->url();
    const auto pages = services_.pagesFolder ? services_.pagesFolder() : std::filesystem::path();
    return page_address::isOwnPage(url, pages) ||
           page_address::isMakerHost(url, call(services_.makerHosts));
}

void HomeBaseWebView::scriptMessageReceived(const std::string& name,
                                            const std::optional<std::string>& body) {
    if (onMessage_) onMessage_(name, body);
}

bool HomeBaseWebView::decidePolicyForNavigation(const WebView::NavigationAction& action) {
    const std::string& url = action.url;
    // A window request is judged when it loads here (createWebView).
    if (action.newWindow) return true;
    if (url.starts_with("blob:")) {
        view_->evaluateJavaScript(blobScript(url), [](std::optional<std::string> error) {
            if (error) HXLog("代码注入失败：{}", *error);
        });
        return false;
    }
    const auto pages = services_.pagesFolder ? services_.pagesFolder() : std::filesystem::path();
    // Our own pages are never files to save, wherever the application is installed.
    if (!page_address::isOwnPage(url, pages) &&
        (url.find("download") != std::string::npos ||
         (services_.isDownload && services_.isDownload(url)))) {
        HXLog("download files");
        if (services_.downloadFile) services_.downloadFile(url);
        return false;
    }
    if (url == "about:blank") return false;
    const std::string manual = call(services_.userManualUrl);
    const std::string vendor = call(services_.vendorDomain);
    if ((!manual.empty() && url.find(manual) != std::string::npos) ||
        (!vendor.empty() && url.find(vendor) != std::string::npos)) {
        if (services_.openInBrowser) services_.openInBrowser(url);
        return false;
    }
    return true;
}

bool HomeBaseWebView::decidePolicyForResponse(const WebView::Response& response) {
    const auto pages = services_.pagesFolder ? services_.pagesFolder() : std::filesystem::path();
    // A message names only the view, so a frame inside one of our pages could speak as the page.
    if (!response.mainFrame && page_address::isOwnPage(view_->url(), pages)) {
        HXLog("frame refused in a local page");
        return false;
    }
    // The engine never saves a file itself: files leave only through the downloader.
    if (response.attachment || !response.canShow) {
        HXLog("response not shown: {}", response.mimeType);
        return false;
    }
    return true;
}

void HomeBaseWebView::createWebView(const std::string& url) {
    HXLog("createWebViewWithConfiguration");
    if (url.empty()) return;
    // Loaded on the next turn, outside the engine's signal.
    services_.dispatch->async([alive = std::weak_ptr<bool>(alive_), this, url] {
        if (auto a = alive.lock(); a && *a) view_->loadURL(url);
    });
}

void HomeBaseWebView::loadStarted() {
    loadFailed_ = false;
}

void HomeBaseWebView::loadFailed(const std::string&, const std::string&) {
    loadFailed_ = true;
    HXLog("加载失败");
}

void HomeBaseWebView::loadFinished() {
    if (loadFailed_) return;
    didFinishNavigation();
}

void HomeBaseWebView::didFinishNavigation() {
    const std::string url = view_->url();
    const auto pages = services_.pagesFolder ? services_.pagesFolder() : std::filesystem::path();
    if (url.ends_with("/device")) {
        if (services_.deviceStatistic) services_.deviceStatistic();
        auto setFirstOpened = services_.setFirstOpened;
        services_.dispatch->after(kFirstOpenedDelay, [setFirstOpened] {
            if (setFirstOpened) setFirstOpened();
        });
    }
    if (url.starts_with("file://")) {
        const std::string script = languageScript(call(services_.webLanguageCode));
        view_->evaluateJavaScript(script, [script](std::optional<std::string> error) {
            if (error) HXLog("error === {},{}", *error, script);
        });
    }
    // The token goes to the maker's pages and to our older device page, nowhere else.
    if (page_address::isMakerHost(url, call(services_.makerHosts)) ||
        page_address::ownPageSet(url, pages) == "pendra_old") {
        view_->evaluateJavaScript(
            tokenScript(services_.userToken ? services_.userToken() : std::nullopt),
            [](std::optional<std::string> error) {
                if (error) HXLog("Error: {}", *error);
            });
    }
}

WebView::DialogAnswer HomeBaseWebView::runScriptDialog(const WebView::Dialog& dialog) {
    WebView::DialogAnswer answer;
    switch (dialog.kind) {
        case WebView::DialogKind::Alert:
            HXLog("messss--{}", dialog.message);
            break;
        case WebView::DialogKind::Confirm:
            answer.confirmed = false;
            break;
        case WebView::DialogKind::Prompt:
            answer.text = std::nullopt;
            break;
        case WebView::DialogKind::BeforeUnload:
            answer.confirmed = true;  // never keeps a page from leaving
            break;
    }
    return answer;
}

void HomeBaseWebView::runFileChooser(const WebView::FileChooser& chooser,
                                     std::function<void(std::vector<std::string>)> done) {
    if (services_.runFileChooser) services_.runFileChooser(chooser, std::move(done));
    else done({});
}

}  // namespace mivora

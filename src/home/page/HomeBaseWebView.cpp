#include "home/page/HomeBaseWebView.h"

#include <algorithm>
#include <utility>

#include "core/Log.h"
#include "core/LogText.h"
#include "home/page/PageAddress.h"
#include "home/page/PageHostServices.h"
#include "platform/Dispatch.h"
#include "platform/Workspace.h"

namespace mivora {

namespace {

std::string call(const std::function<std::string()>& f) {
    return f ? f() : std::string();
}

// A navigation and its response name the same address, but only the navigation keeps the
// fragment.
std::string withoutFragment(const std::string& url) {
    return url.substr(0, url.find('#'));
}

}  // namespace

HomeBaseWebView::HomeBaseWebView(PageHostServices& services,
                                 const WebViewConfiguration& configuration,
                                 MessageHandler onMessage)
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
    const std::string& url = document_.url();
    const auto pages = services_.pagesFolder ? services_.pagesFolder() : std::filesystem::path();
    return page_address::isOwnPage(url, pages) ||
           page_address::isMakerOrigin(url, call(services_.makerHosts));
}

bool HomeBaseWebView::evaluateInDocument(ShownDocument::Id document, const std::string& script,
                                         WebView::EvaluationDone done) {
    if (!document_.isCurrent(document)) {
        refuse("reply dropped: the document that asked is no longer shown");
        return false;
    }
    view_->evaluateJavaScript(script, std::move(done));
    return true;
}

bool HomeBaseWebView::startDownload(const std::string& url) {
    if (downloading_) {
        refuse("download refused: another one of this view is still running");
        return false;
    }
    if (!services_.downloadFile) return false;
    downloading_ = true;
    services_.downloadFile(url, [alive = std::weak_ptr<bool>(alive_), this] {
        if (auto a = alive.lock(); a && *a) downloading_ = false;
    });
    return true;
}

uint64_t HomeBaseWebView::sparingly(std::string_view kind) {
    const uint64_t n = ++occurrences_[kind];
    return (n & (n - 1)) == 0 ? n : 0;
}

void HomeBaseWebView::refuse(std::string_view kind) {
    if (const uint64_t n = sparingly(kind)) HXLog("{} ({} in this view)", kind, n);
}

void HomeBaseWebView::scriptMessageReceived(const WebView::ScriptMessage& message) {
    // The engine does not say which frame posted: the top document's key does.
    if (!message.documentKey) return refuse("script message dropped: not the top document's");
    const ShownDocument::Id document = document_.documentFor(message.documentKey);
    if (document == 0)
        return refuse("script message dropped: its document is no longer shown");
    if (!isTrustedPage())
        return refuse("script message dropped: the page is neither ours nor the maker's");
    if (onMessage_)
        onMessage_(message.name, message.body ? message.body() : std::nullopt, document);
}

NavigationRules::Settings HomeBaseWebView::ruleSettings() const {
    return {services_.pagesFolder ? services_.pagesFolder() : std::filesystem::path(),
            call(services_.userManualUrl), call(services_.vendorDomain), services_.isDownload};
}

void HomeBaseWebView::openInBrowser(const std::string& url, bool userGesture) {
    // Each hand-off starts a program of the desktop's: only the user asks for one, and no
    // faster than a person clicks.
    if (!userGesture) return refuse("browser hand-off refused: the user did not ask for it");
    if (browserResting_) return refuse("browser hand-off refused: one a second");
    if (!services_.workspace) return;
    browserResting_ = true;
    services_.dispatch->after(kBrowserInterval, [alive = std::weak_ptr<bool>(alive_), this] {
        if (auto a = alive.lock(); a && *a) browserResting_ = false;
    });
    services_.workspace->openInBrowser(url);
}

bool HomeBaseWebView::follow(const NavigationRules::Outcome& outcome, const std::string& url,
                             bool userGesture) {
    using D = NavigationRules::Decision;
    switch (outcome.decision) {
        case D::Load:
            return true;
        case D::Cancel:
            if (!outcome.refusal.empty()) refuse(outcome.refusal);
            return false;
        case D::ReadBlob:
            // Once the engine has the answer: a navigation it refuses stops the page's loads,
            // the blob's reading among them.
            services_.dispatch->async([alive = std::weak_ptr<bool>(alive_), this, url] {
                if (auto a = alive.lock(); !a || !*a) return;
                view_->evaluateJavaScript(blobScript(url), [](std::optional<std::string> error) {
                    if (error) HXLog("代码注入失败：{}", *error);
                });
            });
            return false;
        case D::Download:
            if (sparingly("download files")) HXLog("download files");
            startDownload(url);
            return false;
        case D::OpenInBrowser:
            openInBrowser(url, userGesture);
            return false;
        case D::AskWithFrame:
            break;
    }
    return false;
}

bool HomeBaseWebView::decidePolicyForNavigation(const WebView::NavigationAction& action) {
    // A window request is judged when it loads here (createWebView).
    if (action.newWindow) return true;
    using F = NavigationRules::Frame;
    F frame = !action.mainFrame ? F::Unknown : *action.mainFrame ? F::Main : F::Inner;
    // Our pages hold no frames (a frame's response is refused there), so what starts while one
    // is shown is the main frame's: the manual opens at once, with or without a network, and the
    // page stays.
    const auto pages = services_.pagesFolder ? services_.pagesFolder() : std::filesystem::path();
    if (frame == F::Unknown && page_address::isOwnPage(document_.url(), pages)) frame = F::Main;
    const auto outcome = NavigationRules::decide(action.url, frame, ruleSettings());
    if (outcome.decision != NavigationRules::Decision::AskWithFrame)
        return follow(outcome, action.url, action.userGesture);
    // Judged at its response, where the engine names the frame. Nothing is taken over before.
    if (action.url.size() > kMaxWaitingAddress) {
        refuse("navigation refused: its address is too long to follow");
        return false;
    }
    waitingForFrame_.push_back({action.url, action.userGesture});
    if (waitingForFrame_.size() > kMaxWaitingNavigations) waitingForFrame_.pop_front();
    return true;
}

bool HomeBaseWebView::decidePolicyForResponse(const WebView::Response& response) {
    const std::string address = withoutFragment(response.url);
    const auto waiting =
        std::find_if(waitingForFrame_.begin(), waitingForFrame_.end(),
                     [&](const Waiting& w) { return withoutFragment(w.url) == address; });
    if (waiting != waitingForFrame_.end()) {
        const Waiting navigation = *waiting;
        waitingForFrame_.erase(waiting);
        using F = NavigationRules::Frame;
        if (!follow(NavigationRules::decide(navigation.url, response.mainFrame ? F::Main : F::Inner,
                                            ruleSettings()),
                    navigation.url, navigation.userGesture))
            return false;
    }
    const auto pages = services_.pagesFolder ? services_.pagesFolder() : std::filesystem::path();
    // Frames never speak in our pages: nothing of theirs is ever meant to be there.
    if (!response.mainFrame && page_address::isOwnPage(document_.url(), pages)) {
        refuse("frame refused in a local page");
        return false;
    }
    // The engine never saves a file itself: files leave only through the downloader.
    if (response.attachment || !response.canShow) {
        if (const uint64_t n = sparingly("response not shown"))
            HXLog("response not shown: {} ({} in this view)", log::clip(response.mimeType, 80), n);
        return false;
    }
    return true;
}

void HomeBaseWebView::createWebView(const WebView::NavigationAction& action) {
    if (sparingly("createWebViewWithConfiguration")) HXLog("createWebViewWithConfiguration");
    const std::string& url = action.url;
    if (url.empty()) return;
    // The engine does not say which frame asked: a frame of anyone's may have. Only a request the
    // user made by a click is followed.
    if (!action.userGesture) return refuse("window request refused: the user did not ask for it");
    // A page's request loads a web address through the navigation rules, never a script, a
    // document it built or one of our own pages.
    if (!page_address::isWebAddress(url))
        return refuse("window request refused: not a web address");
    const auto outcome =
        NavigationRules::decide(url, NavigationRules::Frame::Main, ruleSettings());
    if (!follow(outcome, url, action.userGesture)) return;
    // Loaded on the next turn, outside the engine's signal.
    services_.dispatch->async([alive = std::weak_ptr<bool>(alive_), this, url] {
        if (auto a = alive.lock(); a && *a) view_->loadURL(url);
    });
}

void HomeBaseWebView::loadStarted() {
    loadFailed_ = false;
    // Set before the load can commit: its document is the only one that posts with the key.
    view_->setDocumentKey(document_.loadStarted());
}

void HomeBaseWebView::loadCommitted(const std::string& url, const std::string& viewUrl) {
    // Where the engine's two accounts of the document differ, neither says whose it is: it is
    // shown, but not heard.
    if (withoutFragment(url) != withoutFragment(viewUrl)) {
        refuse("document not trusted: its address and the view's differ");
        document_.loadCommitted("");
    } else {
        document_.loadCommitted(url);
    }
    // The old document's frames are gone, and their navigations with them.
    waitingForFrame_.clear();
}

void HomeBaseWebView::loadFailed(const std::string&, const std::string&) {
    if (document_.loading()) document_.loadAbandoned();
    loadFailed_ = true;
    if (sparingly("加载失败")) HXLog("加载失败");
}

void HomeBaseWebView::loadFinished() {
    if (document_.loading()) {
        // Ended without a document (the engine refused it): the one shown stays.
        document_.loadAbandoned();
        return;
    }
    if (loadFailed_) return;
    didFinishNavigation();
}

void HomeBaseWebView::didFinishNavigation() {
    // The page's address as it is now (a fragment it moved to included), for the page's kind.
    const std::string url = view_->url();
    const auto pages = services_.pagesFolder ? services_.pagesFolder() : std::filesystem::path();
    // Only our own device page counts: any site may end its address so.
    if (url.ends_with("/device") && page_address::isOwnPage(document_.url(), pages)) {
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
    // The token goes to the maker's pages and to our older device page, nowhere else: judged by
    // the document shown, and given to that document only.
    const std::string& shown = document_.url();
    if (page_address::isMakerOrigin(shown, call(services_.makerHosts)) ||
        page_address::ownPageSet(shown, pages) == "pendra_old") {
        evaluateInDocument(document_.id(),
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
            if (sparingly("messss--")) HXLog("messss--{}", log::clip(dialog.message));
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

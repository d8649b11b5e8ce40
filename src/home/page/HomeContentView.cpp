/*
 * Bridges one HomeBaseWebView to the native side. Page messages arrive in didReceiveScriptMessage,
 * which either hands a "PlaySound" address to the downloader or parses a "CefViewQuery" object and
 * passes its request to the router. Router replies come back through injectJsCode as
 * "callback(reply);", evaluated only in the document that asked. Two observers push the
 * clock-check envelope and the language script into the page. The alive_ flag, cleared first in
 * the destructor, lets deferred callbacks see that the view is gone.
 */
#include "home/page/HomeContentView.h"

#include <nlohmann/json.hpp>
#include <utility>

#include "core/JsonParse.h"
#include "core/Log.h"
#include "home/page/PageAddress.h"
#include "home/page/PageRequestRouter.h"
#include "platform/Dispatch.h"

namespace mivora {

namespace {

// Logs a script error together with the callback it belongs to; a success logs nothing. The
// callback name is captured by value, so it outlives the caller's string.
WebView::EvaluationDone logError(const std::string& callback) {
    return [callback](std::optional<std::string> error) {
        if (error) HXLog("error === {},{}", *error, callback);
    };
}

}  // namespace

HomeContentView::HomeContentView(PageHostServices& services, bool ownPagesOnly)
    : services_(services) {
    WebViewConfiguration configuration = HomeBaseWebView::getWebviewConfig();
    configuration.ownPagesOnly = ownPagesOnly;
    webView_ = std::make_unique<HomeBaseWebView>(
        services_, configuration,
        [this](const std::string& name, const std::optional<std::string>& body,
               ShownDocument::Id document) { didReceiveScriptMessage(name, body, document); });
    // The clock check may post from anywhere: the page is only touched on the main loop.
    clockObserver_ = services_.center->addObserver(
        "CheckServerTimeInterval", [this, alive = std::weak_ptr<bool>(alive_)] {
            // checkTime runs later on the dispatcher, when the view may already be destroyed, so
            // the weak pointer is locked and the flag checked before this is touched.
            services_.dispatch->async([this, alive] {
                if (auto a = alive.lock(); a && *a) checkTime();
            });
        });
    // Unlike the clock observer, this one calls setWebLanguage directly, with no alive check.
    languageObserver_ =
        services_.center->addObserver("RefreshLanguageNotification", [this] { setWebLanguage(); });
}

// The flag is cleared before the observers and the web view go, so a deferred callback that locks
// alive_ during teardown finds it false.
HomeContentView::~HomeContentView() {
    *alive_ = false;
    clockObserver_.reset();
    languageObserver_.reset();
    webView_.reset();  // unregisters both message handlers
}

// Only the start of a road must come before the first '?', so the third road, which carries its
// own query, still matches; "x?next=operation/openDialog" does not match.
bool HomeContentView::isAsynchronousRequest(const std::string& request) {
    for (const char* road : {"operation/openDialog", "voiceSearch/deleteKeyWord",
                             "device/setDeviceSetting?fileLocation=undefined",
                             "operation/oneKeyDetect"})
        if (page_address::containsBeforeQuery(request, road)) return true;
    return false;
}

void HomeContentView::didReceiveScriptMessage(const std::string& name,
                                              const std::optional<std::string>& body,
                                              ShownDocument::Id document) {
    if (name == kDownloadHandler) {
        auto value = body ? JsonParse::parse(*body) : std::nullopt;
        if (!value || !value->is_string()) {
            HXLog("PlaySound without an address");
            return;
        }
        webView_->startDownload(value->get<std::string>());
        return;
    }
    if (name == kQueryHandler) query(body, document);
}

// The body must be an object with string fields "request" and "onSuccess", e.g.
// {"request":"operation/x","onSuccess":"app.done"}; anything else is dropped silently.
void HomeContentView::query(const std::optional<std::string>& body, ShownDocument::Id document) {
    auto value = body ? JsonParse::parse(*body) : std::nullopt;
    if (!value || !value->is_object()) return;
    auto request = value->find("request");
    auto onSuccess = value->find("onSuccess");
    if (request == value->end() || onSuccess == value->end() || !request->is_string() ||
        !onSuccess->is_string())
        return;
    const std::string callback = onSuccess->get<std::string>();
    // The name is spliced into evaluated script, so only a dotted identifier path is accepted.
    if (!page_address::isCallbackName(callback)) {
        HXLog("callback name refused");
        return;
    }
    const std::string text = request->get<std::string>();
    if (!services_.router) return;
    PageRequestRouter& router = services_.router();
    // The page view may be rebuilt before the user answers an asynchronous request, and the
    // page may have gone elsewhere: the reply then finds nobody.
    router.route(text, isAsynchronousRequest(text),
                 [this, alive = std::weak_ptr<bool>(alive_), callback, document](
                     bool, const std::string& reply) {
                     // The reply is aimed at the document captured when the query came in, so a
                     // page that has navigated away gets nothing; the router's bool is not used.
                     if (auto a = alive.lock(); a && *a) injectJsCode(reply, callback, document);
                 });
}

// This overload runs in whatever document is current, with no document check; checkTime uses it.
void HomeContentView::injectJsCode(const std::string& reply, const std::string& callback) {
    if (reply.empty()) return;
    webView_->view().evaluateJavaScript(callback + "(" + reply + ");", logError(callback));
}

void HomeContentView::injectJsCode(const std::string& reply, const std::string& callback,
                                   ShownDocument::Id document) {
    if (reply.empty()) return;
    webView_->evaluateInDocument(document, callback + "(" + reply + ");", logError(callback));
}

// inner is dumped to text and stored as "data", so the page gets JSON text inside JSON;
// ordered_json keeps the keys in the order written.
std::string HomeContentView::clockCheckReply() {
    const nlohmann::ordered_json inner = {{"desc", ""}, {"deviceCode", 0}, {"deviceError", 3}};
    const nlohmann::ordered_json envelope = {{"message", "获取成功"},
                                             {"code", 0},
                                             {"data", inner.dump()},
                                             {"request", "operation/oneKeyDetect"}};
    return envelope.dump();
}

void HomeContentView::checkTime() {
    injectJsCode(clockCheckReply(), "onDeviceCallback");
}

// Without a language provider an empty code is sent.
void HomeContentView::setWebLanguage() {
    const std::string code = services_.webLanguageCode ? services_.webLanguageCode() : "";
    webView_->view().evaluateJavaScript(HomeBaseWebView::languageScript(code), {});
}

}  // namespace mivora

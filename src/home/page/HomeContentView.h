#pragma once

#include <memory>
#include <optional>
#include <string>

#include "core/NotificationCenter.h"
#include "home/page/HomeBaseWebView.h"
#include "home/page/PageHostServices.h"

typedef struct _GtkWidget GtkWidget;

namespace mivora {

struct PageHostServices;

// A page view: one web view and the bridge between its page and the native side. Requests of
// "CefViewQuery" go to the local web API and its reply comes back as "callback(reply);" in the
// document that asked, and only while it is shown; "PlaySound" hands a file to the downloader.
// Only the top document of one of our pages or a maker's is heard (HomeBaseWebView). Every
// living page view also answers the clock check and language change notifications. Main loop
// only.
class HomeContentView {
  public:
    static constexpr const char* kQueryHandler = "CefViewQuery";
    static constexpr const char* kDownloadHandler = "PlaySound";

    // ownPagesOnly: the view will only ever load the application's own pages.
    explicit HomeContentView(PageHostServices& services = PageHostServices::shared(),
                             bool ownPagesOnly = false);
    ~HomeContentView();
    HomeContentView(const HomeContentView&) = delete;
    HomeContentView& operator=(const HomeContentView&) = delete;

    HomeBaseWebView& webView() { return *webView_; }
    // The web view's widget to lay out edge to edge; nullptr without an engine (tests).
    GtkWidget* widget() { return webView_->view().widget(); }
    void loadURL(const std::string& url) { webView_->view().loadURL(url); }

    // A message of document, the document shown.
    void didReceiveScriptMessage(const std::string& name, const std::optional<std::string>& body,
                                 ShownDocument::Id document);
    // Evaluates "callback(reply);" in the page; nothing for an empty reply.
    void injectJsCode(const std::string& reply, const std::string& callback);
    // The same in document only, while it is shown.
    void injectJsCode(const std::string& reply, const std::string& callback,
                      ShownDocument::Id document);
    // Tells the page that the server's clock is off (self-test error 3).
    void checkTime();
    void setWebLanguage();

    // The envelope sent to "onDeviceCallback" by checkTime.
    static std::string clockCheckReply();
    // Whether the request goes to the router's asynchronous road.
    static bool isAsynchronousRequest(const std::string& request);

  private:
    void query(const std::optional<std::string>& body, ShownDocument::Id document);

    PageHostServices& services_;
    std::unique_ptr<HomeBaseWebView> webView_;
    NotificationCenter::Token clockObserver_;
    NotificationCenter::Token languageObserver_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace mivora

#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "home/page/NavigationRules.h"
#include "home/page/ShownDocument.h"
#include "platform/WebView.h"

namespace mivora {

struct PageHostServices;

// The web view of a page view: it keeps track of the document shown and hands on only the
// messages of that document's top frame; it decides what a page may navigate to (blobs and
// downloads are taken over, the manual and the vendor's pages open in the browser), loads window
// requests for web addresses in place, answers script dialogs without showing them, and after
// each load gives a page its language and token.
class HomeBaseWebView : public WebView::Delegate {
  public:
    static constexpr const char* kApplicationName = "HXPendra RI1Rivodev";
    static constexpr double kFirstOpenedDelay = 5.0;
    // At most one hand-off to the browser in this many seconds, each asked for by the user.
    static constexpr double kBrowserInterval = 1.0;

    // A message of the document shown, with that document.
    using MessageHandler = std::function<void(
        const std::string& name, const std::optional<std::string>& body, ShownDocument::Id)>;

    HomeBaseWebView(PageHostServices& services, const WebViewConfiguration& configuration,
                    MessageHandler onMessage);
    ~HomeBaseWebView() override;
    HomeBaseWebView(const HomeBaseWebView&) = delete;
    HomeBaseWebView& operator=(const HomeBaseWebView&) = delete;

    WebView& view() { return *view_; }
    // The configuration every page view gets.
    static WebViewConfiguration getWebviewConfig();

    // The blob reader; blobUrl goes into its one placeholder, escaped.
    static std::string blobScript(const std::string& blobUrl);
    static std::string languageScript(const std::string& code);
    static std::string tokenScript(const std::optional<std::string>& token);

    // Whether the document shown may talk to the native side: one of our pages, or a maker's.
    // Judged by the address the engine committed it with, never by a load that only started.
    bool isTrustedPage() const;
    // Evaluates script in document while it is shown and nothing is about to replace it; false
    // otherwise (and nothing is evaluated).
    bool evaluateInDocument(ShownDocument::Id document, const std::string& script,
                            WebView::EvaluationDone done);
    // Hands a file to the downloader, one at a time: false while one is fetched or offered.
    bool startDownload(const std::string& url);

    // WebView::Delegate
    void scriptMessageReceived(const WebView::ScriptMessage& message) override;
    bool decidePolicyForNavigation(const WebView::NavigationAction& action) override;
    bool decidePolicyForResponse(const WebView::Response& response) override;
    void createWebView(const WebView::NavigationAction& action) override;
    void loadStarted() override;
    void loadCommitted(const std::string& url, const std::string& viewUrl) override;
    void loadFailed(const std::string& url, const std::string& error) override;
    void loadFinished() override;
    WebView::DialogAnswer runScriptDialog(const WebView::Dialog& dialog) override;
    void runFileChooser(const WebView::FileChooser& chooser,
                        std::function<void(std::vector<std::string>)> done) override;

  private:
    // Navigations waiting for their response, where the engine says which frame they are in: a
    // few at a time, of addresses of a sane length (a page chooses both).
    static constexpr size_t kMaxWaitingNavigations = 16;
    static constexpr size_t kMaxWaitingAddress = 64 * 1024;

    void didFinishNavigation();
    NavigationRules::Settings ruleSettings() const;
    struct Waiting {
        std::string url;
        bool userGesture = false;
    };

    // Acts on a rule's outcome for url; true lets the engine go on.
    bool follow(const NavigationRules::Outcome& outcome, const std::string& url, bool userGesture);
    void openInBrowser(const std::string& url, bool userGesture);
    // Whether to log this occurrence of kind: the first, the second, the fourth, ... so that a
    // page that repeats something cannot fill the log. Answers the count, 0 for no line.
    uint64_t sparingly(std::string_view kind);
    void refuse(std::string_view kind);

    PageHostServices& services_;
    std::unique_ptr<WebView> view_;
    MessageHandler onMessage_;
    ShownDocument document_;
    std::deque<Waiting> waitingForFrame_;
    std::map<std::string_view, uint64_t> occurrences_;
    bool loadFailed_ = false;
    bool downloading_ = false;
    bool browserResting_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace mivora

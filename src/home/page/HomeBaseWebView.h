#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/WebView.h"

namespace mivora {

struct PageHostServices;

// The web view of a page view: it decides what a page may navigate to (blobs and downloads are
// taken over, some addresses open in the browser), loads window requests in place, answers script
// dialogs without showing them, and after each load gives a page its language and token.
class HomeBaseWebView : public WebView::Delegate {
  public:
    static constexpr const char* kApplicationName = "HXPendra RI1Rivodev";
    static constexpr double kFirstOpenedDelay = 5.0;

    // Script messages of the page go to onMessage.
    HomeBaseWebView(PageHostServices& services, const WebViewConfiguration& configuration,
                    std::function<void(const std::string& name,
                                       const std::optional<std::string>& body)>
                        onMessage);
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

    // Whether the page now shown may talk to the native side: one of our pages, or a maker's.
    bool isTrustedPage() const;

    // WebView::Delegate
    void scriptMessageReceived(const std::string& name,
                               const std::optional<std::string>& body) override;
    bool decidePolicyForNavigation(const WebView::NavigationAction& action) override;
    bool decidePolicyForResponse(const WebView::Response& response) override;
    void createWebView(const std::string& url) override;
    void loadStarted() override;
    void loadFailed(const std::string& url, const std::string& error) override;
    void loadFinished() override;
    WebView::DialogAnswer runScriptDialog(const WebView::Dialog& dialog) override;
    void runFileChooser(const WebView::FileChooser& chooser,
                        std::function<void(std::vector<std::string>)> done) override;

  private:
    void didFinishNavigation();

    PageHostServices& services_;
    std::unique_ptr<WebView> view_;
    std::function<void(const std::string&, const std::optional<std::string>&)> onMessage_;
    bool loadFailed_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace mivora

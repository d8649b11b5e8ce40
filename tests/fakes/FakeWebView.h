#pragma once

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/WebView.h"

namespace mivora::test {

// A web view that records what the native side asked of it and lets the test play the engine:
// post script messages (as the top document, with the key it was committed with, or as a frame),
// ask for navigation and response decisions, start, commit, finish or fail loads. Evaluations
// stay pending until the test answers them (or answers all at once).
class FakeWebView : public WebView {
  public:
    struct Evaluation {
        std::string script;
        EvaluationDone done;
    };

    explicit FakeWebView(WebViewConfiguration configuration, std::shared_ptr<bool> alive)
        : configuration(std::move(configuration)), alive_(std::move(alive)) {}
    ~FakeWebView() override { *alive_ = false; }

    void setDelegate(Delegate* d) override { delegate = d; }
    void setDocumentKey(const std::string& key) override { nextKey = key; }
    void loadURL(const std::string& u) override {
        loads.push_back(u);
        loading = true;
    }
    std::string url() const override { return currentUrl; }
    bool isLoading() const override { return loading; }
    void stopLoading() override {
        stops++;
        loading = false;
    }
    void evaluateJavaScript(const std::string& script, EvaluationDone done) override {
        evaluations.push_back({script, std::move(done)});
    }
    std::string userAgent() const override {
        return "Engine/1.0 " + configuration.applicationNameForUserAgent;
    }
    GtkWidget* widget() override { return nullptr; }

    // The engine's side.
    // A message of the top document shown.
    void post(const std::string& name, const std::optional<std::string>& body) {
        postWithKey(name, body, committedKey);
    }
    // A message with no key: a frame's.
    void postFromFrame(const std::string& name, const std::optional<std::string>& body) {
        postWithKey(name, body, std::nullopt);
    }
    void postWithKey(const std::string& name, const std::optional<std::string>& body,
                     const std::optional<std::string>& key) {
        if (delegate)
            delegate->scriptMessageReceived({name,
                                             [this, body] {
                                                 bodiesRead++;
                                                 return body;
                                             },
                                             key});
    }
    // userGesture: the user clicked for it.
    bool navigate(const std::string& u, bool newWindow = false,
                  std::optional<bool> mainFrame = true, bool userGesture = true) {
        return delegate->decidePolicyForNavigation({u, newWindow, mainFrame, userGesture});
    }
    void requestWindow(const std::string& u, bool userGesture) {
        delegate->createWebView({u, true, std::nullopt, userGesture});
    }
    bool respond(const std::string& u, bool mainFrame = true) {
        return delegate->decidePolicyForResponse({u, "text/html", mainFrame, false, true});
    }
    void startLoad() {
        loading = true;
        delegate->loadStarted();
    }
    // viewUrl: the view's address where it differs from the document's.
    void commitLoad(const std::string& u, const std::optional<std::string>& viewUrl = {}) {
        currentUrl = viewUrl.value_or(u);
        committedKey = nextKey;
        delegate->loadCommitted(u, currentUrl);
    }
    void endLoad(bool failed = false) {
        if (failed) delegate->loadFailed(currentUrl, "failed");
        loading = false;
        delegate->loadFinished();
    }
    // A load that commits u and then finishes, or fails before it commits.
    void finishLoad(const std::string& u, bool failed = false) {
        startLoad();
        if (!failed) commitLoad(u);
        endLoad(failed);
    }
    // Answers every evaluation not yet answered, with error for each when given.
    void answerEvaluations(const std::optional<std::string>& error = std::nullopt) {
        for (size_t i = answered_; i < evaluations.size(); ++i)
            if (evaluations[i].done) evaluations[i].done(error);
        answered_ = evaluations.size();
    }
    std::vector<std::string> scripts() const {
        std::vector<std::string> out;
        for (const auto& e : evaluations) out.push_back(e.script);
        return out;
    }
    size_t countScripts(const std::string& part) const {
        return static_cast<size_t>(std::count_if(
            evaluations.begin(), evaluations.end(),
            [&](const Evaluation& e) { return e.script.find(part) != std::string::npos; }));
    }

    WebViewConfiguration configuration;
    Delegate* delegate = nullptr;
    std::string currentUrl;
    // The key set for the next document, and the one the document shown posts with.
    std::optional<std::string> nextKey, committedKey;
    bool loading = false;
    int stops = 0;
    int bodiesRead = 0;
    std::vector<std::string> loads;
    std::vector<Evaluation> evaluations;

  private:
    std::shared_ptr<bool> alive_;
    size_t answered_ = 0;
};

// Makes FakeWebViews and keeps a pointer to each while it lives.
class FakeWebContext : public WebContext {
  public:
    std::unique_ptr<WebView> makeWebView(const WebViewConfiguration& configuration) override {
        auto alive = std::make_shared<bool>(true);
        auto view = std::make_unique<FakeWebView>(configuration, alive);
        views_.push_back({view.get(), alive});
        return view;
    }
    void clearWebsiteData(std::function<void(bool ok)> done) override {
        clears++;
        if (done) done(true);
    }

    // The views not yet destroyed, oldest first.
    std::vector<FakeWebView*> liveViews() const {
        std::vector<FakeWebView*> out;
        for (const auto& [view, alive] : views_)
            if (*alive) out.push_back(view);
        return out;
    }
    FakeWebView* last() const {
        auto live = liveViews();
        return live.empty() ? nullptr : live.back();
    }
    int clears = 0;

  private:
    std::vector<std::pair<FakeWebView*, std::shared_ptr<bool>>> views_;
};

}  // namespace mivora::test

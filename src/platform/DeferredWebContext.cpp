/*
 * Gives out web views before the web engine is ready. Until then a PendingWebView answers with a
 * placeholder box as its widget and queues, in order, the calls it is given. Once the engine is
 * ready, it makes the engine's view, replays the queue and packs that view into the box. A shared
 * alive flag keeps the whenReady callback from reaching a destroyed pending view. clearWebsiteData
 * waits for the engine in the same way.
 */
#include "platform/DeferredWebContext.h"

#include <gtk/gtk.h>

#include <utility>
#include <vector>

namespace mivora {

namespace {

class PendingWebView : public WebView {
  public:
    PendingWebView(WebViewConfiguration configuration, std::function<WebContext&()> engine)
        : configuration_(std::move(configuration)), engine_(std::move(engine)) {}

    ~PendingWebView() override {
        *alive_ = false;
        view_.reset();
        if (box_) {
            gtk_widget_destroy(box_);  // leaves its window, as the engine's own view does
            g_object_unref(box_);
        }
    }

    std::weak_ptr<bool> alive() const { return alive_; }

    // Makes the engine's view and hands it what this one was told. Waits for the engine where
    // it is not ready yet.
    void makeEngineView() {
        // A second call does nothing; userAgent may already have made the view.
        if (view_) return;
        view_ = engine_().makeWebView(configuration_);
        view_->setDelegate(delegate_);
        // The queue is moved out before replaying, so calls_ is left empty. setDelegate runs
        // before the replay, so the delegate sees events from replayed loads.
        std::vector<Call> calls = std::move(calls_);
        calls_.clear();
        for (auto& call : calls) call.run(*view_);
        // The engine's view is packed only if a box was handed out; otherwise widget() returns the
        // engine's widget directly.
        if (GtkWidget* widget = view_->widget(); widget && box_) {
            gtk_box_pack_start(GTK_BOX(box_), widget, TRUE, TRUE, 0);
            gtk_widget_show(widget);
        }
    }

    void setDelegate(Delegate* delegate) override {
        delegate_ = delegate;
        if (view_) view_->setDelegate(delegate);
    }
    void setDocumentKey(const std::string& key) override {
        if (view_) return view_->setDocumentKey(key);
        calls_.push_back({false, [key](WebView& view) { view.setDocumentKey(key); }});
    }
    void loadURL(const std::string& url) override {
        if (view_) return view_->loadURL(url);
        // These answer url() and isLoading() until the engine's view exists.
        url_ = url;
        loading_ = true;
        calls_.push_back({true, [url](WebView& view) { view.loadURL(url); }});
    }
    std::string url() const override { return view_ ? view_->url() : url_; }
    bool isLoading() const override { return view_ ? view_->isLoading() : loading_; }
    void stopLoading() override {
        if (view_) return view_->stopLoading();
        // The loads asked for go; scripts stay, as the page they would run in is still there.
        std::erase_if(calls_, [](const Call& call) { return call.load; });
        url_.clear();
        loading_ = false;
    }
    void evaluateJavaScript(const std::string& script, EvaluationDone done) override {
        if (view_) return view_->evaluateJavaScript(script, std::move(done));
        calls_.push_back({false, [script, done = std::move(done)](WebView& view) mutable {
                              view.evaluateJavaScript(script, std::move(done));
                          }});
    }
    std::string userAgent() const override {
        // Only the engine knows its own.
        const_cast<PendingWebView*>(this)->makeEngineView();
        return view_->userAgent();
    }
    GtkWidget* widget() override {
        // Once a box has been handed out, that box is always returned, so the widget the caller
        // holds does not change.
        if (!box_) {
            if (view_) return view_->widget();
            box_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
            // Takes the floating reference, which the destructor releases after destroying the
            // box.
            g_object_ref_sink(box_);
        }
        return box_;
    }

  private:
    WebViewConfiguration configuration_;
    std::function<WebContext&()> engine_;
    std::unique_ptr<WebView> view_;
    Delegate* delegate_ = nullptr;
    // What the engine's view is to be told, in order.
    struct Call {
        bool load;
        std::function<void(WebView&)> run;
    };
    std::vector<Call> calls_;
    std::string url_;
    bool loading_ = false;
    GtkWidget* box_ = nullptr;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace

DeferredWebContext::DeferredWebContext(Engine engine) : engine_(std::move(engine)) {}

std::unique_ptr<WebView> DeferredWebContext::makeWebView(
    const WebViewConfiguration& configuration) {
    // With the engine ready, the engine's own view is returned and no pending wrapper is made.
    if (engine_.ready()) return engine_.context().makeWebView(configuration);
    auto view = std::make_unique<PendingWebView>(configuration, engine_.context);
    // Holds a raw pointer, used only while the weak alive flag shows the view still exists.
    engine_.whenReady([view = view.get(), alive = view->alive()] {
        if (auto a = alive.lock(); a && *a) view->makeEngineView();
    });
    return view;
}

void DeferredWebContext::clearWebsiteData(std::function<void(bool ok)> done) {
    if (engine_.ready()) return engine_.context().clearWebsiteData(std::move(done));
    // Captures a copy of the engine's context getter rather than this.
    engine_.whenReady([engine = engine_.context, done = std::move(done)]() mutable {
        engine().clearWebsiteData(std::move(done));
    });
}

}  // namespace mivora

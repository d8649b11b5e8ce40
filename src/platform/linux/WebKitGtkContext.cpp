#include "platform/linux/WebKitGtkContext.h"

#include <webkit2/webkit2.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/Log.h"

namespace mivora {

namespace {

std::string text(const char* s) {
    return s ? std::string(s) : std::string();
}

// The member of a wrapped message that holds its document's key; "body" holds what the page
// posted.
constexpr const char* kKeyMember = "mivoraDocumentKey";

// Runs first in the top frame of each document, before any of the page's scripts: each handler's
// postMessage becomes one that posts {key, body}. It keeps what it needs from the document's
// pristine state, and its property cannot be replaced. The window holds on to the handlers: the
// engine would make a plain one again for a handler whose object was collected. Frames get no
// such script, and a frame of another origin cannot reach the top document's objects, so its
// messages never carry the key.
std::string keyScript(const std::string& key, const std::vector<std::string>& handlers) {
    const std::string names = nlohmann::json(handlers).dump();
    return "(function () {'use strict';"
           "var key = " + nlohmann::json(key).dump() + ", names = " + names + ";"
           "var handlers = window.webkit && window.webkit.messageHandlers;"
           "if (!handlers) return;"
           "var apply = Reflect.apply, define = Object.defineProperty;"
           "function wrap(handler, post) {"
           "  return function postMessage(body) {"
           "    return apply(post, handler, [{" + std::string(kKeyMember) + ": key, body: body}]);"
           "  };"
           "}"
           "var kept = [];"
           "for (var i = 0; i < names.length; i++) {"
           "  var handler = handlers[names[i]];"
           "  if (!handler) continue;"
           "  define(handler, 'postMessage', {value: wrap(handler, handler.postMessage)});"
           "  kept.push(handler);"
           "}"
           "define(window, Symbol(), {value: kept});"
           "})();";
}

// One WebKitWebView with a user-content manager of its own. Signals are disconnected and the
// script-message handlers unregistered before the widget goes, so nothing reaches a delegate after
// the view is destroyed; evaluations still running then are cancelled and their callbacks dropped.
class WebKitGtkView : public WebView {
  public:
    WebKitGtkView(WebKitWebContext* context, WebKitWebView* related,
                  const WebViewConfiguration& configuration)
        : handlers_(configuration.scriptMessageHandlers), userScripts_(configuration.userScripts) {
        content_ = webkit_user_content_manager_new();
        WebKitSettings* settings = webkit_settings_new();
        webkit_settings_set_minimum_font_size(settings,
                                              static_cast<guint32>(configuration.minimumFontSize));
        webkit_settings_set_enable_javascript(settings, configuration.javaScriptEnabled);
        webkit_settings_set_javascript_can_open_windows_automatically(
            settings, configuration.javaScriptCanOpenWindowsAutomatically);
        // The pages are plain documents: drawn on the CPU, so the web processes load no GL stack
        // (with Mesa's software driver, an LLVM each) and keep no GPU-sized layer buffers.
        webkit_settings_set_hardware_acceleration_policy(settings,
                                                         WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
        if (!configuration.applicationNameForUserAgent.empty()) {
            // The engine's own agent stays whole; only the name follows it.
            const std::string agent = text(webkit_settings_get_user_agent(settings)) + " " +
                                      configuration.applicationNameForUserAgent;
            webkit_settings_set_user_agent(settings, agent.c_str());
        }
        // A related view starts in the web process of the view it is related to; a navigation to
        // another site still moves it to a process of its own.
        view_ = related ? WEBKIT_WEB_VIEW(g_object_new(
                              WEBKIT_TYPE_WEB_VIEW, "related-view", related,
                              "user-content-manager", content_, "settings", settings, nullptr))
                        : WEBKIT_WEB_VIEW(g_object_new(
                              WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                              "user-content-manager", content_, "settings", settings, nullptr));
        g_object_ref_sink(view_);
        g_weak_ref_init(&anchor_, related);
        g_object_unref(settings);
        const GdkRGBA white = {1, 1, 1, 1};
        webkit_web_view_set_background_color(view_, &white);

        for (const std::string& name : handlers_) {
            bindings_.push_back(std::make_unique<Binding>(Binding{this, name}));
            const std::string signal = "script-message-received::" + name;
            g_signal_connect(content_, signal.c_str(), G_CALLBACK(onScriptMessage),
                             bindings_.back().get());
            if (!webkit_user_content_manager_register_script_message_handler(content_,
                                                                             name.c_str()))
                HXLog("script message handler {} not registered", name);
        }
        addUserScripts();
        g_signal_connect(view_, "decide-policy", G_CALLBACK(onDecidePolicy), this);
        g_signal_connect(view_, "create", G_CALLBACK(onCreate), this);
        g_signal_connect(view_, "load-changed", G_CALLBACK(onLoadChanged), this);
        g_signal_connect_after(view_, "draw", G_CALLBACK(onDrawn), this);
        g_signal_connect(view_, "load-failed", G_CALLBACK(onLoadFailed), this);
        g_signal_connect(view_, "script-dialog", G_CALLBACK(onScriptDialog), this);
        g_signal_connect(view_, "run-file-chooser", G_CALLBACK(onFileChooser), this);
        cancellable_ = g_cancellable_new();
    }

    ~WebKitGtkView() override {
        *alive_ = false;
        dropDeferredLoad();
        g_weak_ref_clear(&anchor_);
        g_cancellable_cancel(cancellable_);
        g_object_unref(cancellable_);
        for (const auto& binding : bindings_)
            g_signal_handlers_disconnect_by_data(content_, binding.get());
        g_signal_handlers_disconnect_by_data(view_, this);
        for (const std::string& name : handlers_)
            webkit_user_content_manager_unregister_script_message_handler(content_,
                                                                          name.c_str());
        webkit_web_view_stop_loading(view_);
        gtk_widget_destroy(GTK_WIDGET(view_));  // leaves its window
        g_object_unref(view_);
        g_object_unref(content_);
    }

    void setDelegate(Delegate* delegate) override { delegate_ = delegate; }

    void setDocumentKey(const std::string& key) override {
        // The key's script comes first, so the configuration's scripts see the wrapped handlers.
        webkit_user_content_manager_remove_all_scripts(content_);
        key_ = key;
        addUserScripts();
    }

    void loadURL(const std::string& url) override {
        if (deferredUrl_ || (!loadedOnce_ && deferBehindAnchor())) {
            deferredUrl_ = url;
            return;
        }
        loadedOnce_ = true;
        webkit_web_view_load_uri(view_, url.c_str());
    }
    std::string url() const override {
        return deferredUrl_ ? *deferredUrl_ : text(webkit_web_view_get_uri(view_));
    }
    bool isLoading() const override {
        return deferredUrl_ || webkit_web_view_is_loading(view_);
    }
    void stopLoading() override {
        dropDeferredLoad();
        webkit_web_view_stop_loading(view_);
    }
    std::string userAgent() const override {
        return text(webkit_settings_get_user_agent(webkit_web_view_get_settings(view_)));
    }
    GtkWidget* widget() override { return GTK_WIDGET(view_); }
    WebKitWebView* gtkView() const { return view_; }

    void evaluateJavaScript(const std::string& script, EvaluationDone done) override {
        auto* pending = new Pending{alive_, std::move(done)};
        webkit_web_view_evaluate_javascript(view_, script.data(),
                                            static_cast<gssize>(script.size()), nullptr, nullptr,
                                            cancellable_, onEvaluated, pending);
    }

  private:
    struct Binding {
        WebKitGtkView* view;
        std::string name;
    };

    void addUserScripts() {
        std::vector<std::string> sources;
        if (key_) sources.push_back(keyScript(*key_, handlers_));
        sources.insert(sources.end(), userScripts_.begin(), userScripts_.end());
        for (const std::string& source : sources) {
            WebKitUserScript* script = webkit_user_script_new(
                source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
            webkit_user_content_manager_add_script(content_, script);
            webkit_user_script_unref(script);
        }
    }

    static std::optional<std::string> jsonOf(JSCValue* value) {
        std::optional<std::string> out;
        if (!value || jsc_value_is_undefined(value)) return out;
        if (char* json = jsc_value_to_json(value, 0)) {
            out = json;
            g_free(json);
        }
        // A value with no JSON form (a function, a cycle) leaves an exception behind.
        if (JSCContext* context = jsc_value_get_context(value))
            jsc_context_clear_exception(context);
        return out;
    }

    // A view joining the web process of a page that is still loading starts its own load once
    // that page has finished: the process works through one page at a time, so the first paints
    // sooner and the second about as soon as it would have. A page that stalls once its answer
    // has come holds it back for a second at most; one that never answers, for five. Counting
    // from the answer keeps a slow machine's web process start out of the second.
    static constexpr guint kMaxDeferAfterAnswerMs = 1000;
    static constexpr guint kMaxDeferMs = 5000;
    static constexpr const char* kAnswered = "mivora-load-answered";

    void restartDeferTimer(guint ms) {
        if (deferTimer_) g_source_remove(deferTimer_);
        deferTimer_ = g_timeout_add(ms, onDeferTimeout, this);
    }

    bool deferBehindAnchor() {
        auto* anchor = static_cast<WebKitWebView*>(g_weak_ref_get(&anchor_));
        if (!anchor) return false;
        const bool loading = webkit_web_view_is_loading(anchor);
        if (loading) {
            g_signal_connect(anchor, "load-changed", G_CALLBACK(onAnchorLoadChanged), this);
            g_signal_connect_swapped(anchor, "destroy", G_CALLBACK(onAnchorGone), this);
            watchingAnchor_ = true;
            restartDeferTimer(g_object_get_data(G_OBJECT(anchor), kAnswered)
                                  ? kMaxDeferAfterAnswerMs
                                  : kMaxDeferMs);
        }
        g_object_unref(anchor);
        return loading;
    }

    void dropDeferredLoad() {
        deferredUrl_.reset();
        if (watchingAnchor_) {
            if (auto* anchor = static_cast<WebKitWebView*>(g_weak_ref_get(&anchor_))) {
                g_signal_handlers_disconnect_by_data(anchor, this);
                g_object_unref(anchor);
            }
            watchingAnchor_ = false;
        }
        if (deferTimer_) g_source_remove(deferTimer_);
        deferTimer_ = 0;
    }

    void startDeferredLoad() {
        std::optional<std::string> url = std::move(deferredUrl_);
        dropDeferredLoad();
        if (!url) return;
        loadedOnce_ = true;
        webkit_web_view_load_uri(view_, url->c_str());
    }

    static void onAnchorLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
        auto* self = static_cast<WebKitGtkView*>(data);
        if (event == WEBKIT_LOAD_COMMITTED) self->restartDeferTimer(kMaxDeferAfterAnswerMs);
        // A failed load finishes too.
        if (event == WEBKIT_LOAD_FINISHED) self->startDeferredLoad();
    }

    static void onAnchorGone(gpointer data) {
        static_cast<WebKitGtkView*>(data)->startDeferredLoad();
    }

    static gboolean onDeferTimeout(gpointer data) {
        auto* self = static_cast<WebKitGtkView*>(data);
        self->deferTimer_ = 0;
        self->startDeferredLoad();
        return G_SOURCE_REMOVE;
    }

    struct Pending {
        std::weak_ptr<bool> alive;
        EvaluationDone done;
    };

    static void onEvaluated(GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
        GError* error = nullptr;
        JSCValue* value =
            webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
        if (value) g_object_unref(value);
        std::optional<std::string> failure;
        if (error) {
            failure = text(error->message);
            g_error_free(error);
        }
        auto alive = pending->alive.lock();
        if (!alive || !*alive || !pending->done) return;
        pending->done(std::move(failure));
    }

    static void onScriptMessage(WebKitUserContentManager*, WebKitJavascriptResult* result,
                                gpointer data) {
        auto* binding = static_cast<Binding*>(data);
        WebKitGtkView* self = binding->view;
        if (!self->delegate_) return;
        // The value is the message's copy in this process: its members are plain data. Only the
        // key is read here; the body waits until the message is known to be heard.
        JSCValue* value = webkit_javascript_result_get_js_value(result);
        JSCValue* body = nullptr;
        ScriptMessage message{binding->name, {}, std::nullopt};
        if (value && jsc_value_is_object(value) &&
            jsc_value_object_has_property(value, kKeyMember)) {
            JSCValue* key = jsc_value_object_get_property(value, kKeyMember);
            if (jsc_value_is_string(key)) {
                char* k = jsc_value_to_string(key);
                message.documentKey = text(k);
                g_free(k);
            }
            g_object_unref(key);
            body = jsc_value_object_get_property(value, "body");
        } else if (value) {
            body = JSC_VALUE(g_object_ref(value));
        }
        message.body = [body] { return jsonOf(body); };
        self->delegate_->scriptMessageReceived(message);
        if (body) g_object_unref(body);
    }

    static gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer data) {
        auto* self = static_cast<WebKitGtkView*>(data);
        if (!self->delegate_) return FALSE;
        switch (type) {
            case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION:
            case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION: {
                WebKitNavigationAction* action =
                    webkit_navigation_policy_decision_get_navigation_action(
                        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
                // The engine does not say which frame navigates here; its response decision does.
                if (self->delegate_->decidePolicyForNavigation(navigationAction(
                        action, type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)))
                    webkit_policy_decision_use(decision);
                else
                    webkit_policy_decision_ignore(decision);
                return TRUE;
            }
            case WEBKIT_POLICY_DECISION_TYPE_RESPONSE: {
                auto* responseDecision = WEBKIT_RESPONSE_POLICY_DECISION(decision);
                WebKitURIResponse* response =
                    webkit_response_policy_decision_get_response(responseDecision);
                Response r;
                r.url = text(webkit_uri_response_get_uri(response));
                r.mimeType = text(webkit_uri_response_get_mime_type(response));
                r.mainFrame =
                    webkit_response_policy_decision_is_main_frame_main_resource(responseDecision);
                r.canShow = webkit_response_policy_decision_is_mime_type_supported(responseDecision);
                if (SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response)) {
                    char* disposition = nullptr;
                    if (soup_message_headers_get_content_disposition(headers, &disposition,
                                                                     nullptr)) {
                        r.attachment = g_ascii_strcasecmp(disposition, "attachment") == 0;
                        g_free(disposition);
                    }
                }
                if (self->delegate_->decidePolicyForResponse(r))
                    webkit_policy_decision_use(decision);
                else
                    webkit_policy_decision_ignore(decision);
                return TRUE;
            }
            default:
                return FALSE;
        }
    }

    static NavigationAction navigationAction(WebKitNavigationAction* action, bool newWindow) {
        NavigationAction a;
        a.url = text(webkit_uri_request_get_uri(webkit_navigation_action_get_request(action)));
        a.newWindow = newWindow;
        a.userGesture = webkit_navigation_action_is_user_gesture(action);
        return a;
    }

    static GtkWidget* onCreate(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
        auto* self = static_cast<WebKitGtkView*>(data);
        if (self->delegate_) self->delegate_->createWebView(navigationAction(action, true));
        return nullptr;
    }

    static void onLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
        auto* self = static_cast<WebKitGtkView*>(data);
        // Read by views that wait for this one.
        if (event == WEBKIT_LOAD_STARTED || event == WEBKIT_LOAD_COMMITTED)
            g_object_set_data(G_OBJECT(view), kAnswered,
                              GINT_TO_POINTER(event == WEBKIT_LOAD_COMMITTED));
        if (event == WEBKIT_LOAD_FINISHED) self->paintPending_ = true;
        if (!self->delegate_) return;
        if (event == WEBKIT_LOAD_STARTED) self->delegate_->loadStarted();
        if (event == WEBKIT_LOAD_COMMITTED) {
            // The view's address follows the latest load asked for, which may not be the one that
            // committed; the main resource is the document's own.
            WebKitWebResource* resource = webkit_web_view_get_main_resource(view);
            self->delegate_->loadCommitted(
                resource ? text(webkit_web_resource_get_uri(resource)) : "",
                text(webkit_web_view_get_uri(view)));
        }
        if (event == WEBKIT_LOAD_FINISHED) self->delegate_->loadFinished();
    }

    // The first frame drawn after a load finished: the moment the user sees the page (the
    // cold-start bench waits for this line). No address: a tab's address is signed.
    static gboolean onDrawn(GtkWidget*, cairo_t*, gpointer data) {
        auto* self = static_cast<WebKitGtkView*>(data);
        if (self->paintPending_) {
            self->paintPending_ = false;
            HXLog("page painted");
        }
        return FALSE;
    }

    static gboolean onLoadFailed(WebKitWebView*, WebKitLoadEvent, const char* uri, GError* error,
                                 gpointer data) {
        auto* self = static_cast<WebKitGtkView*>(data);
        if (self->delegate_) self->delegate_->loadFailed(text(uri), error ? text(error->message) : "");
        return TRUE;  // no error page of the engine's own
    }

    static gboolean onScriptDialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer data) {
        auto* self = static_cast<WebKitGtkView*>(data);
        Dialog d;
        d.message = text(webkit_script_dialog_get_message(dialog));
        switch (webkit_script_dialog_get_dialog_type(dialog)) {
            case WEBKIT_SCRIPT_DIALOG_ALERT: d.kind = DialogKind::Alert; break;
            case WEBKIT_SCRIPT_DIALOG_CONFIRM: d.kind = DialogKind::Confirm; break;
            case WEBKIT_SCRIPT_DIALOG_PROMPT:
                d.kind = DialogKind::Prompt;
                d.defaultText = text(webkit_script_dialog_prompt_get_default_text(dialog));
                break;
            case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM: d.kind = DialogKind::BeforeUnload; break;
        }
        DialogAnswer answer;
        if (self->delegate_) answer = self->delegate_->runScriptDialog(d);
        if (d.kind == DialogKind::Confirm || d.kind == DialogKind::BeforeUnload)
            webkit_script_dialog_confirm_set_confirmed(dialog, answer.confirmed);
        if (d.kind == DialogKind::Prompt && answer.text)
            webkit_script_dialog_prompt_set_text(dialog, answer.text->c_str());
        return TRUE;  // answered: nothing is shown
    }

    static gboolean onFileChooser(WebKitWebView*, WebKitFileChooserRequest* request,
                                  gpointer data) {
        auto* self = static_cast<WebKitGtkView*>(data);
        if (!self->delegate_) {
            webkit_file_chooser_request_cancel(request);
            return TRUE;
        }
        FileChooser chooser;
        chooser.multiple = webkit_file_chooser_request_get_select_multiple(request);
        if (const gchar* const* types = webkit_file_chooser_request_get_mime_types(request))
            for (; *types; ++types) chooser.mimeTypes.emplace_back(*types);
        // The request answers the page whether or not this view still exists.
        g_object_ref(request);
        auto answered = std::make_shared<bool>(false);
        self->delegate_->runFileChooser(
            chooser, [request, answered](std::vector<std::string> paths) {
                if (*answered) return;
                *answered = true;
                if (paths.empty()) {
                    webkit_file_chooser_request_cancel(request);
                } else {
                    std::vector<const char*> list;
                    for (const auto& p : paths) list.push_back(p.c_str());
                    list.push_back(nullptr);
                    webkit_file_chooser_request_select_files(request, list.data());
                }
                g_object_unref(request);
            });
        return TRUE;
    }

    std::vector<std::string> handlers_;
    std::vector<std::string> userScripts_;
    std::optional<std::string> key_;
    std::vector<std::unique_ptr<Binding>> bindings_;
    WebKitUserContentManager* content_ = nullptr;
    WebKitWebView* view_ = nullptr;
    GWeakRef anchor_;  // the view whose web process this one joined
    std::optional<std::string> deferredUrl_;
    bool loadedOnce_ = false;
    bool watchingAnchor_ = false;
    guint deferTimer_ = 0;
    GCancellable* cancellable_ = nullptr;
    Delegate* delegate_ = nullptr;
    bool paintPending_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace

WebKitGtkContext::WebKitGtkContext(const std::filesystem::path& dataFolder,
                                   const std::filesystem::path& cacheFolder) {
    dataManager_ = webkit_website_data_manager_new(
        "base-data-directory", dataFolder.c_str(), "base-cache-directory", cacheFolder.c_str(),
        nullptr);
    context_ = webkit_web_context_new_with_website_data_manager(dataManager_);
    g_weak_ref_init(&ownPagesView_, nullptr);
    // Pages are few and local or single-page applications: no back-forward page cache and only
    // small memory caches in each web process.
    webkit_web_context_set_cache_model(context_, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
}

WebKitGtkContext::~WebKitGtkContext() {
    g_weak_ref_clear(&ownPagesView_);
    g_object_unref(context_);
    g_object_unref(dataManager_);
}

std::unique_ptr<WebView> WebKitGtkContext::makeWebView(const WebViewConfiguration& configuration) {
    viewMade_ = true;
    if (!configuration.ownPagesOnly)
        return std::make_unique<WebKitGtkView>(context_, nullptr, configuration);
    // Joins the process of a view of our pages; one that went to another site has moved to a
    // process of that site, so it is no longer a process to join.
    auto* related = static_cast<WebKitWebView*>(g_weak_ref_get(&ownPagesView_));
    const std::string relatedUrl = related ? text(webkit_web_view_get_uri(related)) : "";
    if (related && !relatedUrl.empty() && relatedUrl.rfind("file:", 0) != 0) {
        g_object_unref(related);
        related = nullptr;
    }
    auto view = std::make_unique<WebKitGtkView>(context_, related, configuration);
    if (related)
        g_object_unref(related);
    else
        g_weak_ref_set(&ownPagesView_, view->gtkView());
    return view;
}

void WebKitGtkContext::clearWebsiteData(std::function<void(bool ok)> done) {
    // The engine sets its data store up with the first web view and crashes when asked to clear
    // before: a view that is never shown sets it up.
    if (!viewMade_) {
        GtkWidget* view = webkit_web_view_new_with_context(context_);
        g_object_ref_sink(view);
        gtk_widget_destroy(view);
        g_object_unref(view);
        viewMade_ = true;
    }
    auto* pending = new std::function<void(bool)>(std::move(done));
    webkit_website_data_manager_clear(
        dataManager_, WEBKIT_WEBSITE_DATA_ALL, 0, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<std::function<void(bool)>> callback(
                static_cast<std::function<void(bool)>*>(data));
            GError* error = nullptr;
            const bool ok = webkit_website_data_manager_clear_finish(
                WEBKIT_WEBSITE_DATA_MANAGER(source), result, &error);
            if (error) {
                HXLog("website data not cleared: {}", error->message);
                g_error_free(error);
            }
            if (*callback) (*callback)(ok);
        },
        pending);
}

}  // namespace mivora

#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

typedef struct _GtkWidget GtkWidget;

namespace mivora {

// How a page view's web view is set up. Each web view gets its own set of script-message
// handlers, so a message always names the view it came from.
struct WebViewConfiguration {
    double minimumFontSize = 0;
    bool javaScriptEnabled = true;
    bool javaScriptCanOpenWindowsAutomatically = false;
    // Appended, after a space, to the engine's own user agent.
    std::string applicationNameForUserAgent;
    // Names of window.webkit.messageHandlers.<name>.postMessage, registered in this order.
    std::vector<std::string> scriptMessageHandlers;
    // Scripts run in the main frame of every page before the page's own (tests collect script
    // errors with one).
    std::vector<std::string> userScripts;
    // The view shows only the application's own pages: it may share a web process with the other
    // views that do (each web process costs tens of megabytes). Never for a page from elsewhere.
    bool ownPagesOnly = false;
};

// One web view. Main loop only; every delegate call comes on the main loop, never after the view
// is destroyed.
class WebView {
  public:
    struct NavigationAction {
        std::string url;
        // A request for a new window (window.open, a link with a blank target).
        bool newWindow = false;
        // Whether the main frame navigates; nullopt where the engine does not say (WebKitGTK
        // never does: its response decision does).
        std::optional<bool> mainFrame;
        // A click or key press of the user's started it, not a script on its own.
        bool userGesture = false;
    };
    struct Response {
        std::string url;
        std::string mimeType;
        bool mainFrame = true;  // the main frame's own document, not a frame inside it
        bool attachment = false;
        bool canShow = true;  // the engine can display the type
    };
    enum class DialogKind { Alert, Confirm, Prompt, BeforeUnload };
    struct Dialog {
        DialogKind kind = DialogKind::Alert;
        std::string message;
        std::string defaultText;
    };
    struct DialogAnswer {
        bool confirmed = false;
        std::optional<std::string> text;  // a prompt's answer; nullopt answers null
    };
    struct FileChooser {
        bool multiple = false;
        std::vector<std::string> mimeTypes;
    };
    struct ScriptMessage {
        std::string name;
        // Reads the posted value as JSON text; nullopt when it has no JSON form. A page chooses
        // its size, so it is read only for a message that is heard; valid during the call only.
        std::function<std::optional<std::string>()> body;
        // The key of the top-frame document that posted it (setDocumentKey); nullopt for a
        // frame's message and for one of a document that has no key.
        std::optional<std::string> documentKey;
    };

    class Delegate {
      public:
        virtual ~Delegate() = default;
        virtual void scriptMessageReceived(const ScriptMessage& message) = 0;
        // true lets the navigation go on.
        virtual bool decidePolicyForNavigation(const NavigationAction& action) = 0;
        // true lets the engine show the response; false drops it (never downloaded by the engine).
        virtual bool decidePolicyForResponse(const Response& response) = 0;
        // A new window was asked for (the engine does not say by which frame); no second view
        // is ever made.
        virtual void createWebView(const NavigationAction& action) = 0;
        // A load of the main frame started; the document shown so far stays, and may still
        // post, until the load commits.
        virtual void loadStarted() = 0;
        // The main frame shows a new document from now on: url is the address of its main
        // resource, viewUrl the view's address at that moment. The two differ where the engine's
        // accounts of the document disagree.
        virtual void loadCommitted(const std::string& url, const std::string& viewUrl) = 0;
        // Comes before loadFinished for the same load; before loadCommitted, the document shown
        // before stays.
        virtual void loadFailed(const std::string& url, const std::string& error) = 0;
        virtual void loadFinished() = 0;
        // Answered at once; nothing is shown.
        virtual DialogAnswer runScriptDialog(const Dialog& dialog) = 0;
        // done gets the chosen file addresses, none when cancelled. Called at most once.
        virtual void runFileChooser(const FileChooser& chooser,
                                    std::function<void(std::vector<std::string>)> done) = 0;
    };

    // error: nullopt when the script ran.
    using EvaluationDone = std::function<void(std::optional<std::string> error)>;

    virtual ~WebView() = default;

    virtual void setDelegate(Delegate* delegate) = 0;
    // Documents of the top frame whose load starts after this call add key to every message
    // they post; frames never do. Call it when a load starts: the document shown keeps its own.
    virtual void setDocumentKey(const std::string& key) = 0;
    virtual void loadURL(const std::string& url) = 0;
    // The main frame's current address; empty before the first load.
    virtual std::string url() const = 0;
    virtual bool isLoading() const = 0;
    virtual void stopLoading() = 0;
    // Runs script in the main frame. done (may be empty) is never called after the view is gone.
    virtual void evaluateJavaScript(const std::string& script, EvaluationDone done) = 0;
    virtual std::string userAgent() const = 0;
    // The widget to put into a window; nullptr where there is none (fakes).
    virtual GtkWidget* widget() = 0;
};

// The engine's one context of the application: every web view shares its processes and its
// website data, which lives in the application's own folders.
class WebContext {
  public:
    virtual ~WebContext() = default;

    virtual std::unique_ptr<WebView> makeWebView(const WebViewConfiguration& configuration) = 0;
    // Removes every kind of website data; done(true) once it is gone, on the main loop.
    virtual void clearWebsiteData(std::function<void(bool ok)> done) = 0;

    // The engine's context, unless a test installed its own; the engine starts with the first
    // web view (or website-data request), not before.
    static WebContext& shared();
    static void setShared(WebContext* context);
};

}  // namespace mivora

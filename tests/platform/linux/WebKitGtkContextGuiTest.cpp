#include "platform/linux/WebKitGtkContext.h"

#include <gtest/gtest.h>
#include <webkit2/webkit2.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/DeferredWebContext.h"
#include "support/LoopbackServer.h"

namespace mivora::test {
namespace {

namespace fs = std::filesystem;

// Counts finished loads; answers everything else as the page host would by default.
class LoadCounter : public WebView::Delegate {
  public:
    int started = 0;
    int finished = 0;
    void scriptMessageReceived(const WebView::ScriptMessage&) override {}
    bool decidePolicyForNavigation(const WebView::NavigationAction&) override { return true; }
    bool decidePolicyForResponse(const WebView::Response&) override { return true; }
    void createWebView(const WebView::NavigationAction&) override {}
    void loadStarted() override { ++started; }
    void loadCommitted(const std::string&, const std::string&) override {}
    void loadFailed(const std::string&, const std::string&) override {}
    void loadFinished() override { ++finished; }
    WebView::DialogAnswer runScriptDialog(const WebView::Dialog&) override { return {}; }
    void runFileChooser(const WebView::FileChooser&,
                        std::function<void(std::vector<std::string>)> done) override {
        done({});
    }
};

// The web processes this test program started.
std::set<int> webProcesses() {
    std::set<int> pids;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string pid, comm, state;
        int parent = 0;
        if (!(stat >> pid >> comm >> state >> parent)) continue;
        if (parent == ::getpid() && comm.find("WebKitWebProces") != std::string::npos)
            pids.insert(std::stoi(pid));
    }
    return pids;
}

struct LoadedView {
    LoadCounter counter;
    std::unique_ptr<WebView> view;
};

// Each web process holds tens of megabytes, so the views of our own pages share one; a page from
// elsewhere never starts in theirs, whose bridge it must not reach.
TEST(WebKitGtkContextGuiTest, OwnPagesShareOneWebProcessAndOtherPagesGetTheirOwn) {
    std::string pattern = (fs::temp_directory_path() / "mivora-context-XXXXXX").string();
    const fs::path root = ::mkdtemp(pattern.data());
    std::ofstream(root / "own.html") << "<!DOCTYPE html><h1>ours</h1>";
    LoopbackServer server;
    ServedReply remotePage;
    remotePage.contentType = "text/html";
    remotePage.body = "<!DOCTYPE html><h1>remote</h1>";
    server.on("/remote.html", remotePage);
    const std::set<int> before = webProcesses();
    {
        WebKitGtkContext context(root / "data", root / "cache");
        WebViewConfiguration own;
        own.ownPagesOnly = true;
        auto load = [&](const WebViewConfiguration& configuration, const std::string& url) {
            auto loaded = std::make_unique<LoadedView>();
            loaded->view = context.makeWebView(configuration);
            loaded->view->setDelegate(&loaded->counter);
            loaded->view->loadURL(url);
            EXPECT_TRUE(runMainLoopUntil([&] { return loaded->counter.finished > 0; })) << url;
            return loaded;
        };
        const std::string ownPage = "file://" + (root / "own.html").string();
        auto first = load(own, ownPage);
        auto second = load(own, ownPage);
        auto remote = load(WebViewConfiguration{}, server.url("/remote.html"));
        std::set<int> started;
        for (int pid : webProcesses())
            if (!before.count(pid)) started.insert(pid);
        EXPECT_EQ(started.size(), 2u) << "one for our pages, one for the remote page";
    }
    std::error_code ec;
    fs::remove_all(root, ec);
}

// A web process works through one page at a time: a view of our pages made while another is still
// loading waits for it to finish, so the first paints sooner. A page that stalls or goes away
// holds the second back no longer.
TEST(WebKitGtkContextGuiTest, AViewJoiningAPageStillLoadingStartsOnceThatPageIsDone) {
    std::string pattern = (fs::temp_directory_path() / "mivora-context-XXXXXX").string();
    const fs::path root = ::mkdtemp(pattern.data());
    LoopbackServer server;
    ServedReply slow;
    slow.contentType = "image/png";
    slow.delay = 0.4;
    server.on("/slow.png", slow);
    ServedReply never;
    never.silent = true;
    server.on("/never.png", never);
    auto page = [&](const std::string& name, const std::string& image) {
        std::ofstream(root / name)
            << "<!DOCTYPE html><h1>ours</h1>"
            << (image.empty() ? "" : "<img src=\"" + server.url(image) + "\">");
        return "file://" + (root / name).string();
    };
    const std::string slowPage = page("slow.html", "/slow.png");
    const std::string stalledPage = page("stalled.html", "/never.png");
    const std::string ownPage = page("own.html", "");

    WebKitGtkContext context(root / "data", root / "cache");
    WebViewConfiguration own;
    own.ownPagesOnly = true;
    auto start = [&](const std::string& url) {
        auto loaded = std::make_unique<LoadedView>();
        loaded->view = context.makeWebView(own);
        loaded->view->setDelegate(&loaded->counter);
        loaded->view->loadURL(url);
        return loaded;
    };

    {  // waits for the first page, then loads
        auto first = start(slowPage);
        auto second = start(ownPage);
        EXPECT_EQ(second->view->url(), ownPage);
        EXPECT_TRUE(second->view->isLoading());
        ASSERT_TRUE(runMainLoopUntil([&] { return second->counter.finished > 0; }));
        EXPECT_EQ(first->counter.finished, 1)
            << "the second page started before the first was done";
        EXPECT_FALSE(second->view->isLoading());
    }
    {  // a first page that never finishes holds the second back for a moment only
        auto first = start(stalledPage);
        auto second = start(ownPage);
        ASSERT_TRUE(runMainLoopUntil([&] { return second->counter.finished > 0; }));
        EXPECT_EQ(first->counter.finished, 0);
        EXPECT_TRUE(first->view->isLoading());
    }
    {  // a first page that goes away lets the second load at once
        auto first = start(stalledPage);
        auto second = start(ownPage);
        auto* widget = WEBKIT_WEB_VIEW(second->view->widget());
        EXPECT_EQ(webkit_web_view_get_uri(widget), nullptr);
        first.reset();
        ASSERT_NE(webkit_web_view_get_uri(widget), nullptr);
        EXPECT_EQ(std::string(webkit_web_view_get_uri(widget)), ownPage);
        ASSERT_TRUE(runMainLoopUntil([&] { return second->counter.finished > 0; }));
    }
    {  // one that goes away while it waits is forgotten by the first page
        auto first = start(slowPage);
        start(ownPage).reset();
        ASSERT_TRUE(runMainLoopUntil([&] { return first->counter.finished > 0; }));
    }
    {  // stopped while it waits: it never loads
        auto first = start(slowPage);
        auto second = start(ownPage);
        second->view->stopLoading();
        EXPECT_FALSE(second->view->isLoading());
        ASSERT_TRUE(runMainLoopUntil([&] { return first->counter.finished > 0; }));
        runMainLoopUntil([] { return false; }, 1.5);
        EXPECT_EQ(second->counter.started, 0);
    }
    std::error_code ec;
    fs::remove_all(root, ec);
}

// Windows draw while the engine loads: a view asked for meanwhile is an empty box, which holds the
// engine's view, with its page loading, once the engine is ready; and leaves its window with it.
TEST(WebKitGtkContextGuiTest, AStandInViewHoldsTheEnginesViewOnceTheEngineIsReady) {
    std::string pattern = (fs::temp_directory_path() / "mivora-context-XXXXXX").string();
    const fs::path root = ::mkdtemp(pattern.data());
    std::ofstream(root / "own.html") << "<!DOCTYPE html><h1>ours</h1>";
    const std::string ownPage = "file://" + (root / "own.html").string();
    {
        WebKitGtkContext engine(root / "data", root / "cache");
        bool ready = false;
        std::vector<std::function<void()>> waiting;
        DeferredWebContext context(
            {[&] { return ready; },
             [&](std::function<void()> f) { waiting.push_back(std::move(f)); },
             [&]() -> WebContext& { return engine; }});
        GtkWidget* window = gtk_offscreen_window_new();
        LoadCounter counter;
        auto view = context.makeWebView({});
        view->setDelegate(&counter);
        view->loadURL(ownPage);
        GtkWidget* box = view->widget();
        ASSERT_TRUE(GTK_IS_BOX(box));
        gtk_container_add(GTK_CONTAINER(window), box);
        gtk_widget_show_all(window);
        ready = true;
        for (auto& f : waiting) f();
        ASSERT_TRUE(runMainLoopUntil([&] { return counter.finished > 0; }));
        GList* children = gtk_container_get_children(GTK_CONTAINER(box));
        ASSERT_EQ(g_list_length(children), 1u);
        EXPECT_TRUE(WEBKIT_IS_WEB_VIEW(children->data));
        EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(children->data)));
        g_list_free(children);
        EXPECT_EQ(view->url(), ownPage);
        EXPECT_EQ(view->widget(), box);
        view.reset();
        EXPECT_EQ(gtk_bin_get_child(GTK_BIN(window)), nullptr);
        gtk_widget_destroy(window);
    }
    std::error_code ec;
    fs::remove_all(root, ec);
}

// The page host's view of the engine: which load committed, and which document posted. Each load
// gets a key when it starts; the top document then posts with it, through its handlers however
// they were reached; a frame's messages carry none.
TEST(WebKitGtkContextGuiTest, TheTopDocumentPostsWithTheKeyOfItsLoadAndFramesWithNone) {
    struct Keys : LoadCounter {
        WebView* view = nullptr;
        struct Message {
            std::string name;
            std::optional<std::string> body, documentKey;
        };
        std::vector<std::string> committed;
        std::vector<Message> messages;
        void loadStarted() override {
            ++started;
            view->setDocumentKey("key" + std::to_string(started));
        }
        void loadCommitted(const std::string& url, const std::string& viewUrl) override {
            committed.push_back(url + " " + viewUrl);
        }
        void scriptMessageReceived(const WebView::ScriptMessage& message) override {
            messages.push_back({message.name, message.body(), message.documentKey});
        }
    };
    std::string pattern = (fs::temp_directory_path() / "mivora-context-XXXXXX").string();
    const fs::path root = ::mkdtemp(pattern.data());
    const std::string post = "window.webkit.messageHandlers.CefViewQuery.postMessage";
    std::ofstream(root / "top.html")
        << "<!DOCTYPE html><iframe src='frame.html'></iframe><script>" << post
        << "('top'); __early('early'); window.webkit.messageHandlers.PlaySound.postMessage();"
        << "onmessage = function () { location.href = 'next.html'; };</script>";
    std::ofstream(root / "frame.html") << "<!DOCTYPE html><script>" << post
                                       << "({request: 'frame'}); parent.postMessage('go', '*');"
                                       << "</script>";
    std::ofstream(root / "next.html") << "<!DOCTYPE html><script>" << post << "('next');</script>";
    {
        WebKitGtkContext context(root / "data", root / "cache");
        WebViewConfiguration configuration;
        configuration.scriptMessageHandlers = {"CefViewQuery", "PlaySound"};
        // The configuration's scripts run after the key's: they see the handlers it made.
        configuration.userScripts = {
            "var h = window.webkit.messageHandlers.CefViewQuery;"
            "window.__early = h.postMessage.bind(h);"};
        Keys keys;
        auto view = context.makeWebView(configuration);
        keys.view = view.get();
        view->setDelegate(&keys);
        view->loadURL("file://" + (root / "top.html").string() + "#/device");
        ASSERT_TRUE(runMainLoopUntil([&] { return keys.finished >= 2; }));
        const auto has = [&](const std::string& name, const std::optional<std::string>& body,
                             const std::optional<std::string>& key) {
            return std::any_of(keys.messages.begin(), keys.messages.end(), [&](const auto& m) {
                return m.name == name && m.body == body && m.documentKey == key;
            });
        };
        EXPECT_TRUE(has("CefViewQuery", "\"top\"", "key1"));
        EXPECT_TRUE(has("CefViewQuery", "\"early\"", "key1"));
        EXPECT_TRUE(has("PlaySound", std::nullopt, "key1"));
        EXPECT_TRUE(has("CefViewQuery", "{\"request\":\"frame\"}", std::nullopt));
        EXPECT_TRUE(has("CefViewQuery", "\"next\"", "key2"));
        EXPECT_EQ(keys.messages.size(), 5u);
        // The document's own address and the view's agree, fragment and all.
        const std::string top = "file://" + (root / "top.html").string() + "#/device",
                          next = "file://" + (root / "next.html").string();
        const std::vector<std::string> committed = {top + " " + top, next + " " + next};
        EXPECT_EQ(keys.committed, committed);
    }
    std::error_code ec;
    fs::remove_all(root, ec);
}

}  // namespace
}  // namespace mivora::test

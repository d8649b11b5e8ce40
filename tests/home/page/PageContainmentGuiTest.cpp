#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "home/DownloadFileManager.h"
#include "home/page/GuiPageHost.h"
#include "home/page/HomeContentView.h"
#include "support/GtkmmTest.h"
#include "support/LoopbackServer.h"

namespace mivora::test {
namespace {

namespace fs = std::filesystem;

// Hostile pages on the real engine. The maker's pages come from "localhost", a stranger's from
// "127.0.0.1" (one loopback server, two origins); our own pages lie in a temporary folder.
constexpr const char* kBridge = R"(<script>
function post(request) {
  window.webkit.messageHandlers.CefViewQuery.postMessage({request: request, onSuccess: 'ignore'});
}
function ignore() {}
window.addEventListener('message', function (e) { post('maker/heard/' + e.data); });
</script>)";

std::string html(const std::string& body) {
    return std::string("<!DOCTYPE html><html><head><meta charset=\"utf-8\">") + kBridge +
           "</head><body>" + body + "</body></html>";
}

class PageContainmentGuiTest : public GtkmmTest, protected GuiPageHost {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "mivora-hostile-XXXXXX").string();
        root = ::mkdtemp(pattern.data());
        fs::create_directories(root / "pages" / "common");
        std::ofstream(root / "pages" / "common" / "index.html")
            << html("<script>post('own/loaded');</script>");

        services.isDownload = [](const std::string& u) {
            return DownloadFileManager::isDownload(u);
        };
        services.makerHosts = [] { return std::string("localhost"); };
        services.pagesFolder = [this] { return root / "pages"; };
        services.userToken = [] { return std::optional<std::string>("token"); };
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(root, ec);
    }

    void serve(const std::string& path, const std::string& body) {
        ServedReply reply;
        reply.contentType = "text/html";
        reply.body = body;
        server.on(path, reply);
    }
    std::string maker(const std::string& path) const {
        return "http://localhost:" + std::to_string(server.port()) + path;
    }
    std::string stranger(const std::string& path) const { return server.url(path); }
    std::string ownPage() const { return "file://" + (root / "pages/common/index.html").string(); }

    bool served(const std::string& prefix) const {
        return std::any_of(
            router.calls.begin(), router.calls.end(),
            [&](const RecordingPageRouter::Call& c) { return c.request.starts_with(prefix); });
    }
    bool fetched(const std::string& path) const {
        return std::any_of(server.requests().begin(), server.requests().end(),
                           [&](const ServedRequest& r) { return r.path == path; });
    }
    std::vector<std::string> requests() const {
        std::vector<std::string> out;
        for (const auto& c : router.calls) out.push_back(c.request);
        return out;
    }

    fs::path root;
    LoopbackServer server;
};

// A stranger's page asks for one of our pages, or a maker's, in its window and keeps posting
// until its own document is gone (in large bursts: the timers of a page not shown are slowed):
// none of its messages is served, before or after the load it asked for starts.
TEST_F(PageContainmentGuiTest, AStrangerOpeningATrustedPageWhilePostingGetsNoAnswer) {
    const std::string burst =
        "var n = 0;"
        "function burst() {"
        "  for (var i = 0; i < 500; i++) post('stranger/' + (n++));"
        "  if (n < 4000) setTimeout(burst, 0); else fetch('/done');"
        "}";
    serve("/maker.html", html("<script>post('maker/loaded');</script>"));
    serve("/opens-own.html",
          html("<script>" + burst + "window.open('" + ownPage() + "'); burst();</script>"));
    serve("/opens-maker.html", html("<script>" + burst + "window.open('" + maker("/maker.html") +
                                    "'); burst();</script>"));

    {
        SCOPED_TRACE("our own page");
        HomeContentView view(services);
        view.loadURL(stranger("/opens-own.html"));
        ASSERT_TRUE(runMainLoopUntil([&] { return fetched("/done") || served("stranger/"); }));
        EXPECT_FALSE(served("stranger/")) << router.calls.size() << " stranger requests served";
        EXPECT_FALSE(served("own/")) << "a page's window request never loads our pages";
        EXPECT_EQ(view.webView().view().url(), stranger("/opens-own.html"));
    }
    router.calls.clear();
    {
        SCOPED_TRACE("a maker's page");
        HomeContentView view(services);
        view.loadURL(stranger("/opens-maker.html"));
        ASSERT_TRUE(runMainLoopUntil([&] { return served("maker/loaded"); })) << requests().size();
        EXPECT_FALSE(served("stranger/")) << router.calls.size() << " requests served";
    }
}

// A foreign frame inside a maker's page: its own handlers, the top document's (another origin)
// and a guessed document key all go unanswered, and it cannot read the top document's wrapper.
TEST_F(PageContainmentGuiTest, AForeignFrameInAMakersPageGetsNoAnswer) {
    serve("/frame.html", R"(<!DOCTYPE html><script>
function attempt(f) { try { return f(); } catch (e) { return ''; } }
var handler = window.webkit.messageHandlers.CefViewQuery;
handler.postMessage({request: 'frame/own-handler', onSuccess: 'ignore'});
attempt(function () {
  top.webkit.messageHandlers.CefViewQuery.postMessage(
      {request: 'frame/top-handler', onSuccess: 'ignore'});
});
var seen = attempt(function () {
  return String(top.webkit.messageHandlers.CefViewQuery.postMessage);
});
handler.postMessage(
    {mivoraDocumentKey: 'guess', body: {request: 'frame/guess', onSuccess: 'ignore'}});
parent.postMessage('read:' + seen.length, '*');
</script>)");
    serve("/maker.html", html("<iframe src='" + stranger("/frame.html") + "'></iframe>"));

    HomeContentView view(services);
    view.loadURL(maker("/maker.html"));
    ASSERT_TRUE(runMainLoopUntil([&] { return served("maker/heard/"); })) << requests().size();
    // The maker's page itself is served, and heard that the frame read nothing.
    EXPECT_TRUE(served("maker/heard/read:0")) << testing::PrintToString(requests());
    EXPECT_FALSE(served("frame/")) << testing::PrintToString(requests());
}

// A window request for a "javascript:" address, from a foreign frame in a maker's page, runs
// nothing in the maker's document.
TEST_F(PageContainmentGuiTest, AScriptWindowRequestRunsNothing) {
    serve("/frame.html", R"js(<!DOCTYPE html><script>
var post = "window.webkit.messageHandlers.CefViewQuery.postMessage";
window.open("javascript:" + post + "({request: 'pwned/' + document.domain, onSuccess: 'ignore'})");
window.open("data:text/html,<script>" + post +
            "({request: 'pwned/data', onSuccess: 'ignore'})<\/script>");
parent.postMessage('opened', '*');
</script>)js");
    serve("/maker.html", html("<iframe src='" + stranger("/frame.html") + "'></iframe>"));

    HomeContentView view(services);
    view.loadURL(maker("/maker.html"));
    ASSERT_TRUE(runMainLoopUntil([&] { return served("maker/heard/opened"); }));
    // A load the requests started would have begun before this script reaches the page.
    view.webView().view().evaluateJavaScript("post('maker/final');", {});
    ASSERT_TRUE(runMainLoopUntil([&] { return served("maker/final") || served("pwned"); }));
    EXPECT_FALSE(served("pwned")) << testing::PrintToString(requests());
    EXPECT_EQ(view.webView().view().url(), maker("/maker.html"));
}

// The engine says which frame navigates only with the response: a frame's download goes
// nowhere, the main frame's goes to the downloader; the manual opens in the browser from the main
// frame only, and an address of another scheme that names it opens nothing.
TEST_F(PageContainmentGuiTest, OnlyTheMainFrameDownloadsOrOpensTheBrowser) {
    ServedReply file;
    file.contentType = "application/zip";
    file.body = "PK";
    server.on("/frame.zip", file);
    server.on("/main.zip", file);
    serve("/manual/intro.html",
          "<!DOCTYPE html><script>parent.postMessage('manual', '*');</script>");
    const std::string manual = maker("/manual/");
    services.userManualUrl = [&] { return manual; };
    serve("/frame.html",
          "<!DOCTYPE html><script>"
          "location.href = '" +
              maker("/frame.zip") + "';</script>");
    serve("/maker.html", html("<iframe src='" + stranger("/frame.html") +
                              "'></iframe>"
                              "<iframe src='" +
                              manual + "intro.html'></iframe>"));

    HomeContentView view(services);
    view.loadURL(maker("/maker.html"));
    // The manual in a frame is a page like any other there.
    ASSERT_TRUE(runMainLoopUntil([&] {
        return fetched("/frame.zip") && served("maker/heard/manual");
    })) << testing::PrintToString(requests());
    EXPECT_TRUE(workspace.opened.empty()) << testing::PrintToString(workspace.opened);

    auto& web = view.webView().view();
    web.evaluateJavaScript("location.href = 'x-mivora-test:" + manual + "intro.html';", {});
    web.evaluateJavaScript("location.href = '" + manual + "intro.html';", {});
    ASSERT_TRUE(runMainLoopUntil([&] { return !workspace.opened.empty(); }));
    web.evaluateJavaScript("location.href = '/main.zip';", {});
    ASSERT_TRUE(runMainLoopUntil([&] { return !downloads.empty(); }));
    EXPECT_EQ(workspace.opened, std::vector<std::string>{"browser:" + manual + "intro.html"});
    EXPECT_EQ(downloads, std::vector<std::string>{maker("/main.zip")});
    // Neither left the maker's page.
    web.evaluateJavaScript("post('maker/still-here');", {});
    ASSERT_TRUE(runMainLoopUntil([&] { return served("maker/still-here"); }));
    EXPECT_EQ(web.url(), maker("/maker.html"));
}

}  // namespace
}  // namespace mivora::test

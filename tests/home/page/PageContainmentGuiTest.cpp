#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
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
        services.makerHosts = [this] { return maker(""); };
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

// A stranger's page asks for one of our pages, or a maker's, in its window (on a click: the view
// runs a script of the user's) and keeps posting until its own document is gone (in large bursts:
// the timers of a page not shown are slowed): none of its messages is served, before or after
// the load it asked for starts.
TEST_F(PageContainmentGuiTest, AStrangerOpeningATrustedPageWhilePostingGetsNoAnswer) {
    const std::string burst =
        "var n = 0;"
        "function burst() {"
        "  for (var i = 0; i < 500; i++) post('stranger/' + (n++));"
        "  if (n < 4000) setTimeout(burst, 0); else fetch('/done');"
        "}";
    serve("/maker.html", html("<script>post('maker/loaded');</script>"));
    serve("/opens-own.html", html("<script>" + burst + "function go() { window.open('" + ownPage() +
                                  "'); burst(); }</script>"));
    serve("/opens-maker.html", html("<script>" + burst + "function go() { window.open('" +
                                    maker("/maker.html") + "'); burst(); }</script>"));
    const auto clickGo = [](HomeContentView& view) {
        ASSERT_TRUE(runMainLoopUntil([&] { return !view.webView().view().isLoading(); }));
        view.webView().view().evaluateJavaScript("go();", {});
    };

    {
        SCOPED_TRACE("our own page");
        HomeContentView view(services);
        view.loadURL(stranger("/opens-own.html"));
        clickGo(view);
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
        clickGo(view);
        ASSERT_TRUE(runMainLoopUntil([&] { return served("maker/loaded"); })) << requests().size();
        EXPECT_FALSE(served("stranger/")) << router.calls.size() << " requests served";
    }
}

// The engine does not say which frame asks for a window. A foreign frame in a maker's page that
// asks without a click for the manual, for a document and for a stranger's page opens nothing,
// downloads nothing and leaves the maker's page shown; links of the page with a blank target
// still work when clicked, the manual's through the browser.
TEST_F(PageContainmentGuiTest, AForeignFramesWindowRequestsWithoutAClickGoNowhere) {
    ServedReply file;
    file.contentType = "application/pdf";
    file.body = "%PDF-1.4";
    server.on("/report.pdf", file);
    const std::string manual = maker("/manual/");
    services.userManualUrl = [&] { return manual; };
    serve("/frame.html",
          "<!DOCTYPE html><script>"
          "window.open('" +
              manual +
              "intro.html');"
              "window.open('" +
              stranger("/report.pdf") +
              "');"
              "window.open('" +
              stranger("/stranger.html") +
              "');"
              "parent.postMessage('opened', '*');</script>");
    serve("/stranger.html", html("<script>post('stranger/shown');</script>"));
    serve("/next.html", html("<script>post('maker/next');</script>"));
    serve("/maker.html", html("<a id='manual' target='_blank' href='" + manual +
                              "intro.html'>manual</a>"
                              "<a id='next' target='_blank' href='" +
                              maker("/next.html") +
                              "'>next</a>"
                              "<iframe src='" +
                              stranger("/frame.html") + "'></iframe>"));

    HomeContentView view(services);
    auto& web = view.webView().view();
    view.loadURL(maker("/maker.html"));
    ASSERT_TRUE(runMainLoopUntil([&] { return served("maker/heard/opened"); }));
    // A load the requests started would have begun before this script reaches the page.
    web.evaluateJavaScript("post('maker/final');", {});
    ASSERT_TRUE(runMainLoopUntil([&] { return served("maker/final"); }));
    EXPECT_EQ(web.url(), maker("/maker.html"));
    EXPECT_TRUE(workspace.opened.empty()) << testing::PrintToString(workspace.opened);
    EXPECT_TRUE(downloads.empty()) << testing::PrintToString(downloads);
    EXPECT_FALSE(fetched("/report.pdf"));
    EXPECT_FALSE(fetched("/stranger.html"));

    web.evaluateJavaScript("document.getElementById('manual').click();", {});
    ASSERT_TRUE(runMainLoopUntil([&] { return !workspace.opened.empty(); }));
    EXPECT_EQ(workspace.opened, std::vector<std::string>{"browser:" + manual + "intro.html"});
    web.evaluateJavaScript("document.getElementById('next').click();", {});
    ASSERT_TRUE(runMainLoopUntil([&] { return served("maker/next"); }));
    EXPECT_EQ(web.url(), maker("/next.html"));
}

// Each hand-off starts the desktop's browser. A page's 300 window requests for the manual
// without a click start it never; clicks in quick succession start it once a second at most.
TEST_F(PageContainmentGuiTest, ThePagesOwnRequestsStartTheBrowserOnlyOnAClickOnceASecond) {
    const std::string manual = maker("/manual/");
    services.userManualUrl = [&] { return manual; };
    serve("/maker.html", html("<a id='manual' target='_blank' href='" + manual +
                              "intro.html'>manual</a>"
                              "<script>for (var i = 0; i < 300; i++) window.open('" +
                              manual +
                              "?n=' + i);"
                              "post('maker/asked');</script>"));

    HomeContentView view(services);
    auto& web = view.webView().view();
    view.loadURL(maker("/maker.html"));
    ASSERT_TRUE(runMainLoopUntil([&] { return served("maker/asked"); }));
    web.evaluateJavaScript("post('maker/later');", {});
    ASSERT_TRUE(runMainLoopUntil([&] { return served("maker/later"); }));
    EXPECT_TRUE(workspace.opened.empty()) << workspace.opened.size() << " started";

    web.evaluateJavaScript(
        "for (var i = 0; i < 5; i++) document.getElementById('manual').click();"
        "post('maker/clicked');",
        {});
    ASSERT_TRUE(runMainLoopUntil([&] { return served("maker/clicked"); }));
    runMainLoopFor(0.3);
    EXPECT_EQ(workspace.opened.size(), 1u);
    runMainLoopFor(HomeBaseWebView::kBrowserInterval);
    web.evaluateJavaScript("document.getElementById('manual').click();", {});
    ASSERT_TRUE(runMainLoopUntil([&] { return workspace.opened.size() == 2; }));
}

// What a page may do at will fills the log no faster than its lines double apart: an alert loop
// and a window-request loop of three seconds leave a few dozen lines.
TEST_F(PageContainmentGuiTest, APagesLoopsGrowTheLogByAFewLines) {
    serve("/maker.html", html("<script>"
                              "var n = 0, end = Date.now() + 3000;"
                              "while (Date.now() < end) {"
                              "  alert('spam ' + n); window.open('/w' + n); n++;"
                              "}"
                              "post('maker/done/' + n);</script>"));
    HomeContentView view(services);
    testing::internal::CaptureStdout();
    view.loadURL(maker("/maker.html"));
    const bool done = runMainLoopUntil([&] { return served("maker/done/"); });
    const std::string log = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(done);
    const auto count = [&](const std::string& part) {
        size_t n = 0;
        for (size_t at = log.find(part); at != std::string::npos; at = log.find(part, at + 1)) n++;
        return n;
    };
    const std::string last = requests().back();
    const long loops = std::stol(last.substr(last.rfind('/') + 1));
    EXPECT_GT(loops, 100) << "the page looped";
    // 1st, 2nd, 4th, ... of each kind.
    const size_t bound = static_cast<size_t>(std::log2(static_cast<double>(loops))) + 2;
    EXPECT_LE(count("messss--"), bound);
    EXPECT_LE(count("createWebViewWithConfiguration"), bound);
    EXPECT_LE(count("window request refused"), bound);
    EXPECT_LT(std::count(log.begin(), log.end(), '\n'), 100) << log.substr(0, 4000);
}

// A document is judged by the address its main resource ended at: a redirect to the maker is the
// maker's page, one away from the maker is not.
TEST_F(PageContainmentGuiTest, ARedirectedLoadIsJudgedWhereItEnded) {
    ServedReply toMaker;
    toMaker.status = 302;
    toMaker.headers["Location"] = maker("/maker.html");
    server.on("/to-maker", toMaker);
    ServedReply toStranger;
    toStranger.status = 302;
    toStranger.headers["Location"] = stranger("/stranger.html");
    server.on("/to-stranger", toStranger);
    serve("/maker.html", html("<script>post('maker/loaded');</script>"));
    serve("/stranger.html", html("<script>post('stranger/loaded');</script>"));

    HomeContentView view(services);
    auto& web = view.webView().view();
    view.loadURL(maker("/to-stranger"));
    ASSERT_TRUE(runMainLoopUntil([&] { return fetched("/stranger.html") && !web.isLoading(); }));
    view.loadURL(stranger("/to-maker"));
    ASSERT_TRUE(runMainLoopUntil([&] { return served("maker/loaded"); }));
    EXPECT_EQ(web.url(), maker("/maker.html"));
    EXPECT_FALSE(served("stranger/")) << testing::PrintToString(requests());
}

// An address ending in "/device" means our device page only: a stranger's reloads send no
// statistics event.
TEST_F(PageContainmentGuiTest, AStrangersDevicePageSendsNoStatistics) {
    int statistics = 0, firstOpened = 0;
    services.deviceStatistic = [&] { statistics++; };
    services.setFirstOpened = [&] { firstOpened++; };
    serve("/device", html("<script>"
                          "var n = Number(sessionStorage.n || 0) + 1; sessionStorage.n = n;"
                          "if (n < 4) location.reload(); else post('maker/reloaded');"
                          "</script>"));
    HomeContentView view(services);
    view.loadURL(stranger("/device"));
    const auto loads = [&] {
        return std::count_if(server.requests().begin(), server.requests().end(),
                             [](const ServedRequest& r) { return r.path == "/device"; });
    };
    ASSERT_TRUE(
        runMainLoopUntil([&] { return loads() >= 4 && !view.webView().view().isLoading(); }));
    runMainLoopFor(HomeBaseWebView::kFirstOpenedDelay + 0.5);
    EXPECT_EQ(statistics, 0);
    EXPECT_EQ(firstOpened, 0);
}

// A maker entry names an origin: a bare "host:port" is https there, so a plain-http page on that
// host and port gets no answer and no token; an entry naming plain http trusts it.
TEST_F(PageContainmentGuiTest, APlainHttpPageOfABareMakerEntryIsNotTheMakers) {
    serve("/maker.html", html("<script>post('maker/loaded');</script>"));
    std::string entry = "localhost:" + std::to_string(server.port());
    services.makerHosts = [&] { return entry; };
    HomeContentView view(services);
    auto& web = view.webView().view();
    view.loadURL(maker("/maker.html"));
    ASSERT_TRUE(runMainLoopUntil([&] { return !web.isLoading(); }));
    runMainLoopFor(0.3);
    EXPECT_TRUE(router.calls.empty()) << testing::PrintToString(requests());

    entry = "http://localhost:" + std::to_string(server.port());
    web.evaluateJavaScript("post('maker/token/' + localStorage.getItem('PENDRA_TOKEN'));", {});
    ASSERT_TRUE(runMainLoopUntil([&] { return served("maker/token/"); }));
    EXPECT_TRUE(served("maker/token/null")) << "no token went to the untrusted load";
    view.loadURL(maker("/maker.html"));
    ASSERT_TRUE(runMainLoopUntil([&] { return served("maker/loaded"); }));
    ASSERT_TRUE(runMainLoopUntil([&] { return !web.isLoading(); }));
    web.evaluateJavaScript("post('maker/token/' + localStorage.getItem('PENDRA_TOKEN'));", {});
    ASSERT_TRUE(runMainLoopUntil([&] { return served("maker/token/token"); }))
        << testing::PrintToString(requests());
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

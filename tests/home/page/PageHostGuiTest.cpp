#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "core/NotificationCenter.h"
#include "core/ui/HXToastManager.h"
#include "fakes/FakeFileDialog.h"
#include "fakes/FakeToastSurface.h"
#include "fakes/RecordingPageRouter.h"
#include "home/api/ApiWorld.h"
#include "home/AppOtherSettingWindow.h"
#include "home/DownloadFileManager.h"
#include "home/page/ApplicationPageRouter.h"
#include "home/page/GuiPageHost.h"
#include "home/page/HomeContentView.h"
#include "home/page/PageHostServices.h"
#include "home/page/WebKitWebsiteDataStore.h"
#include "platform/Dispatch.h"
#include "platform/HttpClient.h"
#include "support/GtkmmTest.h"
#include "support/LoopbackServer.h"
#include "support/Screenshot.h"

namespace mivora::test {
namespace {

namespace fs = std::filesystem;

// A page that asks the native side once and echoes the reply back as a second request; another
// that reads a blob through a navigation; one that asks for windows.
constexpr const char* kPage = R"(<!DOCTYPE html><html><head><meta charset="utf-8"></head>
<body style="background:#e8f0ff"><h1>page host</h1><script>
function post(request, callback) {
  window.webkit.messageHandlers.CefViewQuery.postMessage({request: request, onSuccess: callback});
}
function ignore() {}
function gotReply(envelope) { post("reply/" + envelope.request, "ignore"); }
var mode = location.hash;
if (mode == "#/ask") post("app/appSetting?ua=" + encodeURIComponent(navigator.userAgent), "gotReply");
if (mode == "#/blob") location.href = URL.createObjectURL(new Blob(["hello blob"], {type: "text/plain"}));
if (mode == "#/open") { window.open("second.html#/second"); post("opened", "ignore"); }
if (mode == "#/open-web") window.open(decodeURIComponent(location.search.substring(1)));
if (mode == "#/second") post("second/loaded", "ignore");
</script></body></html>)";

// The pages of every test lie under a path holding "download": the download rule must not
// take the application's own pages.
class PageHostGuiTest : public GtkmmTest, protected GuiPageHost {
  protected:
    static void SetUpTestSuite() {
        GtkmmTest::SetUpTestSuite();
        std::string pattern = (fs::temp_directory_path() / "mivora-gui-pages-XXXXXX").string();
        root_ = new fs::path(::mkdtemp(pattern.data()));
        const fs::path common = *root_ / "downloads" / "pages" / "common";
        fs::create_directories(common);
        std::ofstream(common / "index.html") << kPage;
        std::ofstream(common / "second.html") << kPage;
    }
    static void TearDownTestSuite() {
        std::error_code ec;
        fs::remove_all(*root_, ec);
        delete root_;
    }

    void SetUp() override {
        services.makerHosts = [this] { return makerHosts; };
        services.pagesFolder = [] { return *root_ / "downloads" / "pages"; };
    }

    static std::string page(const std::string& file, const std::string& fragment) {
        return "file://" + (*root_ / "downloads" / "pages" / "common" / file).string() + fragment;
    }
    bool waitForCalls(size_t count) {
        return runMainLoopUntil([&] { return router.calls.size() >= count; });
    }

    static fs::path* root_;
    std::string makerHosts;
};
fs::path* PageHostGuiTest::root_ = nullptr;

TEST_F(PageHostGuiTest, APageRoundTripsARequestWithTheApplicationsUserAgent) {
    HomeContentView view(services);
    view.loadURL(page("index.html", "#/ask"));
    ASSERT_TRUE(waitForCalls(2)) << "calls: " << router.calls.size();
    const std::string first = router.calls[0].request;
    ASSERT_TRUE(first.starts_with("app/appSetting?ua=")) << first;
    const std::string agent = HttpClient::percentDecode(first.substr(18), false);
    EXPECT_TRUE(agent.ends_with(" HXPendra RI1Rivodev")) << agent;
    EXPECT_EQ(view.webView().view().userAgent(), agent);
    EXPECT_EQ(router.calls[1].request, "reply/" + first) << "the reply reached gotReply";
}

// Records what reaches the local web API and hands it on.
struct ForwardingRouter : PageRequestRouter {
    explicit ForwardingRouter(PageRequestRouter& next) : next(next) {}
    void route(const std::string& request, bool async, Completion completion) override {
        requests.push_back(request);
        next.route(request, async, std::move(completion));
    }
    PageRequestRouter& next;
    std::vector<std::string> requests;
};

TEST_F(PageHostGuiTest, APageReachesTheLocalWebApi) {
    ApiWorld api;  // its virtual clock is not the page host's: the view keeps the real one
    ApplicationPageRouter real(api.router);
    ForwardingRouter forward(real);
    services.router = [&]() -> PageRequestRouter& { return forward; };
    HomeContentView view(services);
    view.loadURL(page("index.html", "#/ask"));
    ASSERT_TRUE(runMainLoopUntil([&] { return forward.requests.size() >= 2; }));
    EXPECT_TRUE(forward.requests[0].starts_with("app/appSetting?ua=")) << forward.requests[0];
    EXPECT_EQ(forward.requests[1], "reply/" + forward.requests[0])
        << "the envelope reached the page's callback whole";
}

// A window request for a web address loads in place when the user asked for it; one for a page
// of ours loads nothing.
TEST_F(PageHostGuiTest, WindowRequestsForWebAddressesLoadInPlace) {
    HomeContentView view(services);
    view.loadURL(page("index.html", "#/open"));
    ASSERT_TRUE(waitForCalls(1));
    EXPECT_EQ(router.calls[0].request, "opened");
    // The request was made before "opened": a load it started would have begun by this reply.
    view.webView().view().evaluateJavaScript("post('still/here', 'ignore');", {});
    ASSERT_TRUE(waitForCalls(2));
    EXPECT_EQ(router.calls[1].request, "still/here");
    EXPECT_EQ(view.webView().view().url(), page("index.html", "#/open"));

    LoopbackServer server;
    ServedReply reply;
    reply.contentType = "text/html";
    reply.body = kPage;
    server.on("/page.html", reply);
    makerHosts = server.url("");
    view.loadURL(server.url("/page.html?" + server.url("/page.html%23/second") + "#/open-web"));
    ASSERT_TRUE(runMainLoopUntil([&] { return !view.webView().view().isLoading(); }));
    view.webView().view().evaluateJavaScript("post('asked/unclicked', 'ignore');", {});
    ASSERT_TRUE(waitForCalls(3));
    EXPECT_EQ(router.calls[2].request, "asked/unclicked")
        << "a request without a click loads nothing";
    // A script the view runs counts as the user's, as a click does.
    view.webView().view().evaluateJavaScript(
        "window.open(decodeURIComponent(location.search.substring(1)));", {});
    ASSERT_TRUE(waitForCalls(4));
    EXPECT_EQ(router.calls[3].request, "second/loaded");
    EXPECT_EQ(view.webView().view().url(), server.url("/page.html#/second"));
}

TEST_F(PageHostGuiTest, AWebPageIsServedOnlyWhenItsHostIsAMakerHost) {
    LoopbackServer server;
    ServedReply reply;
    reply.contentType = "text/html";
    reply.body = kPage;
    server.on("/page.html", reply);

    HomeContentView view(services);
    view.loadURL(server.url("/page.html#/ask"));
    ASSERT_TRUE(runMainLoopUntil([&] { return !view.webView().view().isLoading(); }));
    // The page asked during its load, as a stranger; now its host becomes the maker's and it
    // asks again. Messages of one page arrive in order, so only the second one is served.
    makerHosts = "localhost, " + server.url("");
    view.webView().view().evaluateJavaScript("post('app/again', 'ignore');", {});
    ASSERT_TRUE(waitForCalls(1));
    EXPECT_EQ(router.calls[0].request, "app/again");

    // A blob address is read by the page and handed over as a data address, which the
    // downloader offers in the save panel.
    FakeFileDialog dialog;
    HXToastManager toast(std::make_unique<FakeToastSurface>(), Dispatch::shared());
    DownloadFileManager files(
        {HttpClient::shared(), toast, dialog, [](const std::string& text) { return text; }});
    services.downloadFile = [&](const std::string& url, std::function<void()> finished) {
        downloads.push_back(url);
        files.downloadFile(url, std::move(finished));
    };
    view.loadURL(server.url("/page.html?blob#/blob"));
    ASSERT_TRUE(runMainLoopUntil([&] { return !dialog.shown.empty(); }));
    EXPECT_EQ(downloads[0], "data:text/plain;base64,aGVsbG8gYmxvYg==");
    EXPECT_TRUE(dialog.shown[0].save);
    EXPECT_EQ(dialog.shown[0].options.suggestedName, "download");
}

TEST_F(PageHostGuiTest, ThePageWindowComesBackUnchanged) {
    AppOtherSettingWindow window(services);
    window.setUrl(page("index.html", "#/ask"));
    window.showWindow();
    ASSERT_TRUE(waitForCalls(2));
    ASSERT_NE(window.settingView(), nullptr);
    HomeContentView* view = window.settingView();
    int w = 0, h = 0;
    window.window().get_size(w, h);
    EXPECT_EQ(w, AppOtherSettingWindow::kWidth);
    EXPECT_EQ(h, AppOtherSettingWindow::kHeight);
    EXPECT_FALSE(window.window().get_resizable());
    ASSERT_TRUE(waitForInk(view->widget())) << "the page paints";
    saveScreenshot(testOutputFolder("PageHostGuiTest") / "page-window.png");

    center.post("SendEmailCloseNotification");
    EXPECT_FALSE(window.window().get_visible());
    window.showWindow();
    runMainLoopFor(0.2);
    EXPECT_TRUE(window.window().get_visible());
    EXPECT_EQ(window.settingView(), view);
    EXPECT_EQ(view->webView().view().url(), page("index.html", "#/ask"));
    EXPECT_EQ(router.calls.size(), 2u) << "not loaded again";
}

TEST_F(PageHostGuiTest, WebsiteDataClearingCompletes) {
    // As the settings route asks for it.
    WebKitWebsiteDataStore store(WebContext::shared());
    bool cleared = false;
    store.removeAllWebsiteData([&] { cleared = true; });
    EXPECT_TRUE(runMainLoopUntil([&] { return cleared; }));
}

}  // namespace
}  // namespace mivora::test

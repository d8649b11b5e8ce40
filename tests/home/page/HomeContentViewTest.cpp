/*
 * Tests HomeContentView, the page host, against a fake web engine, with every dependency supplied
 * by PageHostWorld. Each test builds a view over world.services and then drives the FakeWebView
 * that the world's context created last: loads and commits, script messages, navigations,
 * responses, window requests and dialogs. It then checks what reached the recording router, the
 * download record, the fake workspace's opened list, and the scripts evaluated in the page. The
 * main loop and the clock move only when a test calls world.dispatch.runPending or advance, so
 * deferred work is observable step by step.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <nlohmann/json.hpp>

#include "fakes/PageHostWorld.h"
#include "home/page/HomeContentView.h"

namespace mivora::test {
namespace {

// Builds the body a page posts on the CefViewQuery handler: a JSON object holding the request text
// and the name of the callback that receives the reply. nlohmann's default object keeps keys
// sorted, so query("a/b") dumps as {"onSuccess":"cb","request":"a/b"}.
std::string query(const std::string& request, const std::string& callback = "cb") {
    return nlohmann::json{{"request", request}, {"onSuccess", callback}}.dump();
}

// The fixture's world owns every service a view needs. fake() always points at the newest view's
// engine, so a test holding two views must keep the first one's pointer itself.
class PageHost : public testing::Test {
  protected:
    // A page view showing url, with the load finished and its scripts cleared.
    std::unique_ptr<HomeContentView> viewAt(const std::string& url) {
        // Constructing the view is what makes the context create a new FakeWebView, so fake()
        // refers to this view from here on.
        auto view = std::make_unique<HomeContentView>(world.services);
        // Runs a whole load to url so the view has a committed document that it judges as its own
        // or foreign.
        fake()->finishLoad(url);
        // Drops the after-load scripts (language, token) so a test counts only the scripts its own
        // actions cause.
        fake()->evaluations.clear();
        return view;
    }
    // Returns the engine the context handed out most recently, not one tied to a given view.
    FakeWebView* fake() { return world.context.last(); }
    PageHostWorld world;
};

// Each request must reach the router exactly once, with its text unchanged, and the asynchronous
// flag is decided case by case. The table expects fileLocation=undefined to be asynchronous and a
// real path to be synchronous. A road named only inside the query string does not make a request
// asynchronous.
TEST_F(PageHost, RequestsTakeTheirRoadAndReplyToTheirOwnCallback) {
    auto view = viewAt(world.page("common", "#/settings"));
    const struct {
        std::string request;
        bool async;
    } cases[] = {
        {"operation/oneKeyDetect", true},
        {"operation/checkStatusList", false},
        {"operation/openDialog", true},
        {"voiceSearch/deleteKeyWord?id=3", true},
        {"device/setDeviceSetting?fileLocation=undefined", true},
        {"device/setDeviceSetting?fileLocation=/x", false},
        // An occurrence inside the query does not count.
        {"app/sendEmail?content=operation/openDialog", false},
    };
    for (const auto& c : cases) {
        // Cleared per case so that calls[0] and scripts()[0] belong to this request alone.
        world.router.calls.clear();
        fake()->evaluations.clear();
        // "page.reply" is a dotted callback name, which is accepted.
        fake()->post("CefViewQuery", query(c.request, "page.reply"));
        ASSERT_EQ(world.router.calls.size(), 1u) << c.request;
        EXPECT_EQ(world.router.calls[0].request, c.request);
        EXPECT_EQ(world.router.calls[0].async, c.async) << c.request;
        if (c.async) {
            // An asynchronous request gets no script until the router completes it, here at index
            // 0.
            EXPECT_TRUE(fake()->evaluations.empty()) << "only the completion answers";
            world.router.complete(0, "{\"data\":\"\"}");
        }
        // Either road ends in exactly one script for the page.
        ASSERT_EQ(fake()->scripts().size(), 1u) << c.request;
        // A reply script is the callback name, the reply text verbatim in parentheses, then ";".
        // The recording router's synchronous reply echoes the request, e.g.
        // page.reply({"request":"operation/checkStatusList"});.
        EXPECT_EQ(fake()->scripts()[0], c.async ? "page.reply({\"data\":\"\"});"
                                                : "page.reply({\"request\":\"" + c.request + "\"});");
    }
}

// Identical requests are not merged or deduplicated: each one is routed and each callback is
// called once.
TEST_F(PageHost, TwoIdenticalRequestsGetTwoReplies) {
    auto view = viewAt(world.page("common"));
    fake()->post("CefViewQuery", query("app/appSetting", "first"));
    fake()->post("CefViewQuery", query("app/appSetting", "second"));
    EXPECT_EQ(world.router.calls.size(), 2u);
    EXPECT_EQ(fake()->countScripts("first({"), 1u);
    EXPECT_EQ(fake()->countScripts("second({"), 1u);

    // The router now answers with an empty string, which must produce no script at all rather than
    // a callback with no argument.
    world.router.reply = [](const std::string&) { return std::string(); };
    fake()->post("CefViewQuery", query("app/appSetting", "third"));
    EXPECT_EQ(fake()->countScripts("third"), 0u) << "an empty reply is no script";
}

// Rejected bodies: missing, not an object, no callback, a non-string request, a null callback,
// text that does not parse. Rejected callback names: empty, a leading digit, an empty or trailing
// segment, whitespace, or punctuation other than dots between segments. None of them is routed or
// answered.
TEST_F(PageHost, MalformedBodiesAndCallbacksAreDropped) {
    auto view = viewAt(world.page("common"));
    const std::optional<std::string> bodies[] = {
        std::nullopt,
        "\"operation/oneKeyDetect\"",
        "[1,2]",
        "{\"request\":\"app/appSetting\"}",
        "{\"request\":5,\"onSuccess\":\"cb\"}",
        "{\"request\":\"app/appSetting\",\"onSuccess\":null}",
        "{not json",
        query("app/appSetting", ""),
        query("app/appSetting", "1cb"),
        query("app/appSetting", "a..b"),
        query("app/appSetting", "a."),
        query("app/appSetting", ".a"),
        query("app/appSetting", "alert(document.cookie);cb"),
        query("app/appSetting", "cb//"),
        query("app/appSetting", "a b"),
        query("app/appSetting", "a-b"),
    };
    // Posted in one go: a single accepted body would show up in either check below.
    for (const auto& body : bodies) fake()->post("CefViewQuery", body);
    EXPECT_TRUE(world.router.calls.empty());
    EXPECT_TRUE(fake()->evaluations.empty());

    // Names made of letters, digits after the first character, $ and _, with dotted segments, are
    // accepted, so all four are routed.
    for (const char* name : {"cb", "$_x1", "window.page.onReply", "_"})
        fake()->post("CefViewQuery", query("app/appSetting", name));
    EXPECT_EQ(world.router.calls.size(), 4u);
}

// makerHosts is a comma-separated list whose entries are trimmed and compared without case. Each
// entry names an origin: https with its default port 443 unless it gives a port, or plain http
// when written with that scheme. Our own pages must lie under world.pages: a file elsewhere, or
// one that leaves the folder through "..", is not served, nor is a host that merely contains a
// maker name.
TEST_F(PageHost, OnlyOurPagesAndMakerHostsAreServed) {
    world.makerHosts = " Maker.example , cdn.maker.example:8443, HTTP://Test.maker.example:8080";
    const struct {
        std::string url;
        bool served;
    } cases[] = {
        {world.page("common", "#/settings"), true},
        {world.page("pendra_old", "?x=1#/device"), true},
        {"file://" + (world.root / "elsewhere.html").string(), false},
        {"file://" + (world.pages / "common" / ".." / ".." / "x.html").string(), false},
        {"https://maker.example/page", true},
        {"https://MAKER.example:443/page", true},
        // An entry names an origin: https on its port unless it says plain http.
        {"http://maker.example/page", false},
        {"http://MAKER.EXAMPLE:8080/page", false},
        {"https://maker.example:8443/page", false},
        {"https://cdn.maker.example:8443/x", true},
        {"https://cdn.maker.example/x", false},
        {"http://test.maker.example:8080/x", true},
        {"http://test.maker.example/x", false},
        {"https://test.maker.example:8080/x", false},
        {"https://maker.example.evil.test/", false},
        {"https://evil.test/maker.example", false},
        {"https://evil.test/?h=maker.example", false},
        {"https://user@evil.test/", false},
        {"about:blank", false},
        {"", false},
    };
    for (const auto& c : cases) {
        auto view = viewAt(c.url);
        world.router.calls.clear();
        world.downloads.clear();
        // One query and one PlaySound per address: a served page gives one router call and one
        // download, an unserved page gives none of either.
        fake()->post("CefViewQuery", query("app/appSetting"));
        fake()->post("PlaySound", "\"https://maker.example/a.pdf\"");
        EXPECT_EQ(world.router.calls.size(), c.served ? 1u : 0u) << c.url;
        EXPECT_EQ(world.downloads.size(), c.served ? 1u : 0u) << c.url;
    }
    // With the list empty, no https page is served, including one that matched above.
    world.makerHosts = "";
    auto view = viewAt("https://maker.example/page");
    fake()->post("CefViewQuery", query("app/appSetting"));
    EXPECT_TRUE(world.router.calls.empty()) << "no maker host is set by default";
}

// A PlaySound body must be a JSON string, which is passed to downloadFile as it stands, even a
// data: address. An object or a missing body is ignored.
TEST_F(PageHost, PlaySoundHandsOnAddressesOnly) {
    auto view = viewAt(world.page("common"));
    fake()->post("PlaySound", "\"data:text/plain;base64,aGk=\"");
    fake()->post("PlaySound", "{\"url\":\"x\"}");
    fake()->post("PlaySound", std::nullopt);
    EXPECT_EQ(world.downloads, std::vector<std::string>{"data:text/plain;base64,aGk="});
}

// The view is destroyed before its asynchronous request completes. Completing it afterwards must
// not reach the destroyed view, and no view is left alive.
TEST_F(PageHost, ALateAsynchronousReplyFindsNobody) {
    auto view = viewAt(world.page("common"));
    fake()->post("CefViewQuery", query("operation/openDialog"));
    ASSERT_EQ(world.router.calls.size(), 1u);
    // Destroying the view here stands for the tab views being rebuilt while the router was still
    // working.
    view.reset();  // the tab views were rebuilt meanwhile
    world.router.complete(0, "{\"data\":\"{}\"}");
    EXPECT_TRUE(world.context.liveViews().empty());
}

// The page moves to a foreign document while an asynchronous request is pending. The completion,
// which carries a file path, must not be evaluated in that document.
TEST_F(PageHost, ALateReplyIsNotGivenToAForeignPage) {
    auto view = viewAt(world.page("common", "#/settings"));
    fake()->post("CefViewQuery", query("operation/openDialog"));
    ASSERT_EQ(world.router.calls.size(), 1u);
    fake()->finishLoad("https://stranger.test/");  // the page went elsewhere meanwhile
    fake()->evaluations.clear();
    world.router.complete(0, "{\"data\":\"{\\\"path\\\":\\\"/home/u/secret.txt\\\"}\"}");
    EXPECT_TRUE(fake()->scripts().empty());
}

// Covers the outcomes of a navigation. Load means navigate returns true. Cancel means it returns
// false with nothing else. Blob means it is refused and one XMLHttpRequest script runs on the next
// loop pass. Download means it is refused and handed to downloadFile. Browser means it is refused
// and opened through the workspace. Frames only load or cancel: they never download, read blobs or
// hand off.
TEST_F(PageHost, NavigationRules) {
    // Placing our pages under a folder named "downloads" checks that the install path itself does
    // not turn our own pages into downloads.
    world.pages = world.root / "downloads" / "pages";  // an installation path holding "download"
    for (const char* set : {"common", "pendra_old"}) {
        std::filesystem::create_directories(world.pages / set);
        std::ofstream(world.pages / set / "index.html") << "<html></html>";
    }
    auto view = viewAt(world.page("common"));
    const std::string manual = "https://docs.maker.example/manual";
    enum What { Load, Cancel, Blob, Download, Browser };
    const struct {
        std::string url;
        std::string manual, vendor;
        What main, frame;  // what the main frame's navigation and a frame's do
    } cases[] = {
        {"blob:file:///0f3c", "", "", Blob, Cancel},
        {"https://host/x?blob:1", "", "", Load, Load},
        {"https://host/downloads/list", "", "", Download, Cancel},
        {"https://host/file.zip", "", "", Download, Cancel},
        {world.page("common", "#/device"), "", "", Load, Load},
        {world.page("pendra_old"), "", "", Load, Load},
        {"file://" + (world.root / "download.html").string(), "", "", Download, Cancel},
        {"about:blank", "", "", Cancel, Cancel},
        {"https://host/page", "", "", Load, Load},
        // The manual at or below its address, on its scheme, host and port.
        {manual, manual, "", Browser, Load},
        {"https://DOCS.maker.example/manual/intro?x=1#top", manual, "", Browser, Load},
        {"https://docs.maker.example:443/manual/", manual, "", Browser, Load},
        {"https://docs.maker.example/manual.pdf", manual, "", Load, Load},
        {"https://docs.maker.example/manualx", manual, "", Load, Load},
        {"http://docs.maker.example/manual", manual, "", Load, Load},
        {"https://docs.maker.example:8443/manual", manual, "", Load, Load},
        {"https://docs.maker.example.evil.test/manual", manual, "", Load, Load},
        {"https://docs.maker.example@evil.test/manual", manual, "", Load, Load},
        {"https://evil.test/?next=" + manual, manual, "", Load, Load},
        // The vendor's domain and the names under it.
        {"https://support.vendor.test/kb", "", "vendor.test", Browser, Load},
        {"http://VENDOR.test/", "", "vendor.test", Browser, Load},
        {"https://evilvendor.test/", "", "vendor.test", Load, Load},
        {"https://vendor.test.evil/", "", "vendor.test", Load, Load},
        {"https://evil.test/vendor.test", "", "vendor.test", Load, Load},
        // Another scheme that mentions either opens nothing.
        {"x-handler:" + manual + "/x", manual, "", Cancel, Cancel},
        {"sftp://vendor.test/home", "", "vendor.test", Cancel, Cancel},
        {"file:///tmp/vendor.test/x.html", "", "vendor.test", Cancel, Cancel},
    };
    // Each case sets the manual address and the vendor domain, which are read at decision time,
    // then runs once as the main frame and once as a frame.
    for (const auto& c : cases) {
        world.manual = c.manual;
        world.vendor = c.vendor;
        for (const bool main : {true, false}) {
            SCOPED_TRACE(c.url + (main ? " (main frame)" : " (frame)"));
            const What what = main ? c.main : c.frame;
            world.downloads.clear();
            // Frees the per-view download slot that the previous case may still hold.
            world.finishDownloads();
            world.workspace.opened.clear();
            fake()->evaluations.clear();
            // Moves past the browser interval so the rate limit never explains a missing hand-off.
            world.dispatch.advance(HomeBaseWebView::kBrowserInterval);
            EXPECT_EQ(fake()->navigate(c.url, false, main), what == Load);
            // The blob read is posted to the main loop; the XMLHttpRequest count is checked only
            // after that pass.
            world.dispatch.runPending();  // a blob is read once the navigation is refused
            EXPECT_EQ(fake()->countScripts("XMLHttpRequest"), what == Blob ? 1u : 0u);
            EXPECT_EQ(world.downloads.size(), what == Download ? 1u : 0u);
            EXPECT_EQ(world.workspace.opened,
                      what == Browser ? std::vector<std::string>{"browser:" + c.url}
                                      : std::vector<std::string>{});
        }
    }
    // With the second argument set, even an empty address is allowed here, because window requests
    // are judged when they load in this view.
    EXPECT_TRUE(fake()->navigate("", true)) << "a window request is judged when it loads here";
}

// When the engine cannot say which frame navigates and our own page is shown, the main frame's
// decision is taken at once. The hand-off and the download happen immediately, and a plain page
// loads.
TEST_F(PageHost, WhatOurPagesStartIsTheMainFramesAtOnce) {
    world.vendor = "vendor.test";
    auto view = viewAt(world.page("common", "#/settings"));
    const std::optional<bool> unknown;
    EXPECT_FALSE(fake()->navigate("https://support.vendor.test/kb", false, unknown));
    EXPECT_EQ(world.workspace.opened,
              std::vector<std::string>{"browser:https://support.vendor.test/kb"});
    EXPECT_FALSE(fake()->navigate("https://host/file.zip", false, unknown));
    EXPECT_EQ(world.downloads.size(), 1u);
    EXPECT_TRUE(fake()->navigate("https://host/page", false, unknown));
}

// The engine does not say which frame navigates until the response comes: what depends on the
// frame is decided then, for that navigation only.
TEST_F(PageHost, TheFrameDecidesAtTheResponseWhereTheEngineOnlyTellsThen) {
    world.vendor = "vendor.test";
    // On a maker page an unknown frame is not assumed to be the main one, so every decision waits
    // for the response.
    auto view = viewAt("https://maker.example/");
    const std::optional<bool> unknown;
    const struct {
        std::string url;
        bool main;
        size_t downloads, opened, blobs;
    } cases[] = {
        {"https://host/file.zip", false, 0, 0, 0},
        {"https://host/download/file#part", true, 1, 0, 0},
        {"https://support.vendor.test/kb", false, 0, 0, 0},
        {"https://support.vendor.test/kb", true, 0, 1, 0},
        {"blob:https://maker.example/1", false, 0, 0, 0},
        {"blob:https://maker.example/1", true, 0, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url + (c.main ? " (main frame)" : " (frame)"));
        world.downloads.clear();
        world.finishDownloads();
        world.workspace.opened.clear();
        fake()->evaluations.clear();
        world.dispatch.advance(HomeBaseWebView::kBrowserInterval);
        // At navigation time everything is let through, with no download and no hand-off yet.
        EXPECT_TRUE(fake()->navigate(c.url, false, unknown)) << "nothing is taken over yet";
        EXPECT_TRUE(world.downloads.empty());
        EXPECT_TRUE(world.workspace.opened.empty());
        // Only the vendor page in a frame continues to load. Every other response is refused,
        // either after acting as the main frame would or silently for a frame.
        const bool goesOn = !c.main && c.url.starts_with("https://support");
        // The response address has no fragment. The pending "#part" navigation must still match
        // it.
        EXPECT_EQ(fake()->respond(c.url.substr(0, c.url.find('#')), c.main), goesOn);
        // A blob read is deferred to the main loop, as in NavigationRules.
        world.dispatch.runPending();
        EXPECT_EQ(world.downloads.size(), c.downloads);
        EXPECT_EQ(world.workspace.opened.size(), c.opened);
        EXPECT_EQ(fake()->countScripts("XMLHttpRequest"), c.blobs);
    }
    // An address too long to keep until its response is not followed.
    EXPECT_FALSE(fake()->navigate("https://host/download?" + std::string(100 * 1024, 'x'), false,
                                  unknown));
    // A response no rule waited for is left to the engine, our own loads of such addresses too.
    EXPECT_TRUE(fake()->respond("https://host/other.zip"));
    EXPECT_TRUE(fake()->respond("https://support.vendor.test/kb"));
    EXPECT_TRUE(world.downloads.empty());
    EXPECT_TRUE(world.workspace.opened.empty());
}

// A blob address containing a quote must stay inside one single-quoted literal, so the ' is
// escaped with a backslash. The script fetches the blob, reads it as a data URL and posts it back
// on PlaySound, which leads to downloadFile.
TEST_F(PageHost, BlobScriptKeepsTheAddressInsideItsString) {
    auto view = viewAt(world.page("common"));
    EXPECT_FALSE(fake()->navigate("blob:null/1');alert(1);//"));
    // The read is only posted to the main loop during the refusal, so nothing has been evaluated
    // yet.
    EXPECT_TRUE(fake()->scripts().empty()) << "read once the engine has the answer";
    world.dispatch.runPending();
    ASSERT_EQ(fake()->scripts().size(), 1u);
    EXPECT_EQ(fake()->scripts()[0],
              "var xhr = new XMLHttpRequest();xhr.open('GET', 'blob:null/1\\');alert(1);//', "
              "true);xhr.responseType = 'blob';xhr.onload = function(e) {if (this.status == 200) "
              "{var blob = this.response;var reader = new FileReader();"
              "reader.readAsDataURL(blob);reader.onloadend = function() "
              "{window.webkit.messageHandlers.PlaySound.postMessage(reader.result);}}};"
              "xhr.send();");
}

// Four responses in the record's field order, of which only the first is allowed while our own
// page is shown. The second case, refused here, is allowed once a maker page is shown.
TEST_F(PageHost, ResponsesTheEngineWouldSaveOrFramesInOurPagesAreRefused) {
    auto view = viewAt(world.page("common"));
    auto& d = *fake()->delegate;
    EXPECT_TRUE(d.decidePolicyForResponse({"file:///x/index.html", "text/html", true, false, true}));
    EXPECT_FALSE(d.decidePolicyForResponse({"https://evil.test/", "text/html", false, false, true}));
    EXPECT_FALSE(d.decidePolicyForResponse({"https://h/a.zip", "application/zip", true, false, false}));
    EXPECT_FALSE(d.decidePolicyForResponse({"https://h/a.txt", "text/plain", true, true, true}));
    // A second view; fake() now refers to its engine, hence the fresh delegate below.
    auto maker = viewAt("https://maker.example/");
    EXPECT_TRUE(fake()->delegate->decidePolicyForResponse(
        {"https://video.test/", "text/html", false, false, true}));
}

// A window request made by a click is loaded in the same view, and only for an absolute http or
// https address. It then goes through the navigation rules: a page loads, a zip is downloaded, the
// manual is handed to the browser. Every other scheme, a relative address or one without a scheme
// loads nothing, our own page included.
TEST_F(PageHost, WindowRequestsLoadWebAddressesInPlaceThroughTheRules) {
    world.manual = "https://docs.maker.example/manual";
    auto view = viewAt(world.page("common"));
    const std::vector<std::string> refused = {"",
                                              "javascript:post('pwned')",
                                              "JavaScript:1",
                                              "data:text/html,<script>1</script>",
                                              "blob:https://maker.example/1",
                                              "about:blank",
                                              world.page("common", "#/settings"),
                                              "file:///etc/passwd",
                                              "x-handler://maker.example/",
                                              "https:relative",
                                              "//maker.example/next",
                                              "maker.example/next"};
    for (const std::string& url : refused) fake()->requestWindow(url, true);
    // Window requests are carried out on the main loop, so nothing loads before this pass.
    world.dispatch.runPending();
    EXPECT_TRUE(fake()->loads.empty()) << testing::PrintToString(fake()->loads);

    fake()->requestWindow("https://maker.example/next", true);
    fake()->requestWindow("https://host/file.zip", true);
    fake()->requestWindow("https://docs.maker.example/manual/intro", true);
    world.dispatch.runPending();
    EXPECT_EQ(fake()->loads, std::vector<std::string>{"https://maker.example/next"});
    EXPECT_EQ(world.downloads, std::vector<std::string>{"https://host/file.zip"});
    EXPECT_EQ(world.workspace.opened,
              std::vector<std::string>{"browser:https://docs.maker.example/manual/intro"});
    // Requests never create a second view.
    EXPECT_EQ(world.context.liveViews().size(), 1u) << "no second view";

    // A request is still queued when the view is destroyed. The pending pass must find no view and
    // load nothing.
    fake()->requestWindow("https://maker.example/late", true);
    view.reset();
    world.dispatch.runPending();  // the view is gone: nothing to load into
}

// The engine does not say which frame asked for a window: a request no click made may be a
// foreign frame's, and goes nowhere.
TEST_F(PageHost, WindowRequestsWithoutAClickGoNowhere) {
    world.manual = "https://docs.maker.example/manual";
    auto view = viewAt("https://maker.example/");
    for (const char* url :
         {"https://stranger.test/", "https://host/file.zip", "https://host/downloads/list",
          "https://docs.maker.example/manual/x", "blob:https://maker.example/1"}) {
        // Advanced each time so the browser's rate limit is not the reason nothing opens.
        world.dispatch.advance(HomeBaseWebView::kBrowserInterval);
        fake()->requestWindow(url, false);
    }
    world.dispatch.runPending();
    EXPECT_TRUE(fake()->loads.empty()) << testing::PrintToString(fake()->loads);
    EXPECT_TRUE(world.downloads.empty());
    EXPECT_TRUE(world.workspace.opened.empty());
    EXPECT_TRUE(fake()->evaluations.empty());
}

// Each hand-off starts the desktop's browser: only a click asks for one, one a second at most.
TEST_F(PageHost, TheBrowserOpensOnAClickAndAtMostOnceASecond) {
    world.manual = "https://docs.maker.example/manual";
    auto view = viewAt("https://maker.example/");
    const std::string manual = "https://docs.maker.example/manual/intro";
    const std::optional<bool> unknown;
    // Without a click: a navigation, one judged at its response, a window request.
    EXPECT_FALSE(fake()->navigate(manual, false, true, false));
    // With the frame unknown, the navigation proceeds. At the main-frame response it is refused,
    // still without a browser.
    EXPECT_TRUE(fake()->navigate(manual + "?late", false, unknown, false));
    EXPECT_FALSE(fake()->respond(manual + "?late", true));
    // Three hundred unclicked window requests open nothing.
    for (int i = 0; i < 300; ++i) fake()->requestWindow(manual + "?n=" + std::to_string(i), false);
    EXPECT_TRUE(world.workspace.opened.empty());

    // Clicks in quick succession: the first opens; the rest within the second do not.
    fake()->requestWindow(manual + "?1", true);
    // A clicked hand-off within the interval is still refused but opens nothing.
    EXPECT_FALSE(fake()->navigate(manual + "?2", false, true, true));
    // At 0.9 of the interval, a clicked window request still opens nothing.
    world.dispatch.advance(HomeBaseWebView::kBrowserInterval * 0.9);
    fake()->requestWindow(manual + "?3", true);
    EXPECT_EQ(world.workspace.opened, std::vector<std::string>{"browser:" + manual + "?1"});
    // The interval is complete after this step, so the response-decided hand-off below opens the
    // browser.
    world.dispatch.advance(HomeBaseWebView::kBrowserInterval * 0.1);
    EXPECT_TRUE(fake()->navigate(manual + "?4", false, unknown, true));
    EXPECT_FALSE(fake()->respond(manual + "?4", true));
    EXPECT_EQ(world.workspace.opened.size(), 2u);
    EXPECT_EQ(world.workspace.opened.back(), "browser:" + manual + "?4");
    // Each view keeps its own count.
    auto other = viewAt("https://maker.example/");
    EXPECT_FALSE(fake()->navigate(manual + "?5", false, true, true));
    EXPECT_EQ(world.workspace.opened.size(), 3u);
    // None of these hand-offs was loaded in the view.
    world.dispatch.runPending();
    EXPECT_TRUE(fake()->loads.empty());
}

// The engine's two accounts of a committed document disagree: it is shown, but not heard, and
// gets no token.
TEST_F(PageHost, ADocumentWhoseAddressesDisagreeIsNotTrusted) {
    auto view = viewAt(world.page("common"));
    const struct {
        std::string document, view;
        bool served;
    } cases[] = {
        {"https://maker.example/a", "about:blank", false},
        {"https://stranger.test/", "https://maker.example/a", false},
        {"about:blank", world.page("common"), false},
        {"", "https://maker.example/a", false},
        {"https://maker.example/a", "https://maker.example/a#top", true},
        {world.page("common"), world.page("common", "#/device"), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.document + " as " + c.view);
        world.router.calls.clear();
        fake()->evaluations.clear();
        // A full cycle of start, commit and end, so each case's commit decides the shown document.
        fake()->startLoad();
        fake()->commitLoad(c.document, c.view);
        fake()->endLoad();
        fake()->post("CefViewQuery", query("app/appSetting"));
        EXPECT_EQ(world.router.calls.size(), c.served ? 1u : 0u);
        EXPECT_EQ(fake()->countScripts("PENDRA_TOKEN"),
                  c.served && c.document.starts_with("https://maker") ? 1u : 0u);
    }
}

// A message's body is read only once it is known to be heard: a frame or a stale document may
// post texts of any size.
TEST_F(PageHost, BodiesOfDroppedMessagesAreNeverRead) {
    // bodiesRead counts body reads. Before them come a frame's message, a guessed key, a message
    // during a load, a stale key and a foreign document. Not one body is read until the maker
    // document posts.
    auto view = viewAt("https://maker.example/");
    // Key of the document committed by viewAt, kept to be replayed after the next commit.
    const auto stale = fake()->committedKey;
    fake()->postFromFrame("CefViewQuery", query("frame/ask"));
    fake()->postWithKey("CefViewQuery", query("guess"), std::string("guess"));
    fake()->startLoad();
    fake()->post("CefViewQuery", query("during/load"));
    fake()->commitLoad("https://stranger.test/");
    fake()->endLoad();
    fake()->postWithKey("CefViewQuery", query("stale"), stale);
    fake()->post("CefViewQuery", query("stranger/ask"));
    EXPECT_EQ(fake()->bodiesRead, 0);
    fake()->finishLoad("https://maker.example/");
    fake()->post("CefViewQuery", query("maker/ask"));
    EXPECT_EQ(fake()->bodiesRead, 1);
    EXPECT_EQ(world.router.calls.size(), 1u);
}

// A message counts for the document that posted it: the top document shown, with its key, and
// with no load under way; a reply goes to the document that asked while it is shown.
TEST_F(PageHost, OnlyTheShownTopDocumentIsHeardAndAnswered) {
    auto view = viewAt(world.page("common"));
    fake()->postFromFrame("CefViewQuery", query("frame/ask"));
    fake()->postFromFrame("PlaySound", "\"https://maker.example/a.pdf\"");
    EXPECT_TRUE(world.router.calls.empty()) << "a frame's messages carry no key";
    EXPECT_TRUE(world.downloads.empty());

    // The key of the document shown now, which must stop counting once another document commits.
    const auto stale = fake()->committedKey;
    fake()->startLoad();  // a stranger's page is loading in its place
    fake()->post("CefViewQuery", query("during/load"));
    EXPECT_TRUE(world.router.calls.empty()) << "nothing is heard between load start and commit";
    fake()->commitLoad("https://stranger.test/");
    fake()->endLoad();
    fake()->post("CefViewQuery", query("stranger/ask"));
    EXPECT_TRUE(world.router.calls.empty()) << "a stranger's document";

    fake()->finishLoad("https://maker.example/");
    // Each commit gets a fresh key, so the stale one differs.
    ASSERT_NE(fake()->committedKey, stale) << "each load has its key";
    fake()->postWithKey("CefViewQuery", query("old/key"), stale);
    // An empty key does not match either.
    fake()->postWithKey("CefViewQuery", query("no/key"), std::string());
    EXPECT_TRUE(world.router.calls.empty()) << "the key of a document no longer shown";
    fake()->post("CefViewQuery", query("maker/ask"));
    ASSERT_EQ(world.router.calls.size(), 1u);
    // A synchronous reply goes to "cb" with the router's echo of the request.
    EXPECT_EQ(fake()->countScripts("cb({\"request\":\"maker/ask\"})"), 1u);

    // A load that ends without committing leaves the document shown as it was.
    fake()->startLoad();
    // Ending the load as failed, before any commit, keeps the previous document and its key
    // current.
    fake()->endLoad(true);
    fake()->post("CefViewQuery", query("maker/again"));
    EXPECT_EQ(world.router.calls.size(), 2u);

    // An asynchronous reply waits for the user: it goes only to the document that asked, and
    // not while a load is under way.
    fake()->post("CefViewQuery", query("operation/openDialog", "first"));
    fake()->post("CefViewQuery", query("operation/openDialog", "second"));
    // The two dialogs are router calls 2 and 3, after maker/ask and maker/again.
    ASSERT_EQ(world.router.calls.size(), 4u);
    fake()->startLoad();
    // Completed during a load, the first reply is not evaluated.
    world.router.complete(2, "{}");
    EXPECT_EQ(fake()->countScripts("first("), 0u) << "a load is under way";
    fake()->endLoad(true);
    // The load failed without a commit, so the asking document is still shown and the second reply
    // arrives.
    world.router.complete(3, "{}");
    EXPECT_EQ(fake()->countScripts("second({});"), 1u) << "the load came to nothing";
    fake()->post("CefViewQuery", query("operation/openDialog", "third"));
    // A new maker document commits before completion. It did not ask, so "third" is never called
    // even though its host is a maker host.
    fake()->finishLoad("https://maker.example/other");
    world.router.complete(4, "{}");
    EXPECT_EQ(fake()->countScripts("third("), 0u) << "the maker's next document did not ask";
}

// Each view allows one download at a time until finishDownloads releases it. A second PlaySound
// and a download navigation are refused meanwhile. After the release, a frame's download is still
// refused; the main frame's proceeds. Another view has its own slot. A download that ends after
// its view is destroyed reaches nothing.
TEST_F(PageHost, OneDownloadAtATimeAndNoneFromAFrame) {
    auto view = viewAt("https://maker.example/");
    fake()->post("PlaySound", "\"data:text/plain;base64,aGk=\"");
    fake()->post("PlaySound", "\"data:text/plain;base64,aGk=\"");
    EXPECT_FALSE(fake()->navigate("https://maker.example/b.zip"));
    EXPECT_EQ(world.downloads.size(), 1u) << "refused while the first is fetched or offered";

    world.finishDownloads();
    EXPECT_FALSE(fake()->navigate("https://maker.example/b.zip", false, false));
    EXPECT_TRUE(world.downloads.size() == 1u) << "a frame's download goes nowhere";
    EXPECT_FALSE(fake()->navigate("https://maker.example/b.zip"));
    EXPECT_EQ(world.downloads.size(), 2u);

    // Each view has its own.
    auto other = viewAt("https://maker.example/");
    fake()->post("PlaySound", "\"https://maker.example/c.pdf\"");
    EXPECT_EQ(world.downloads.size(), 3u);
    // One that ends after its view is gone finds nobody.
    view.reset();
    // Ends a download whose view is gone; the completion must not reach the destroyed view.
    world.finishDownloads();
}

// A one-MiB alert text is logged clipped. The expected fragment ends in the text's leading a's,
// and the whole output stays under 1024 bytes.
TEST_F(PageHost, AnAlertsTextIsLoggedClipped) {
    auto view = viewAt("https://stranger.test/");
    const std::string huge(1 << 20, 'a');
    testing::internal::CaptureStdout();
    fake()->delegate->runScriptDialog({WebView::DialogKind::Alert, huge, ""});
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("messss--aaaa"), std::string::npos) << log;
    EXPECT_LT(log.size(), 1024u);
}

// A page that repeats what is refused to it, or anything else it may do at will, cannot fill
// the log: each kind of line is written the 1st, 2nd, 4th, ... time in a view.
TEST_F(PageHost, WhatAPageRepeatsIsLoggedSparingly) {
    world.manual = "https://docs.maker.example/manual";
    const struct {
        const char* what;
        std::function<void(FakeWebView&, int)> repeat;
        size_t lines;
    } cases[] = {
        {"refused messages",
         [](FakeWebView& web, int) { web.post("CefViewQuery", query("stranger/ask")); }, 10},
        {"alerts",
         [](FakeWebView& web, int i) {
             web.delegate->runScriptDialog(
                 {WebView::DialogKind::Alert, "spam " + std::to_string(i), ""});
         },
         10},
        // "createWebViewWithConfiguration" and its refusal, each sparingly.
        {"window requests",
         [](FakeWebView& web, int i) {
             web.requestWindow("https://stranger.test/" + std::to_string(i), false);
         },
         20},
        {"hand-offs without a click",
         [](FakeWebView& web, int) {
             web.navigate("https://docs.maker.example/manual/x", false, true, false);
         },
         10},
        {"downloads while one runs",
         [](FakeWebView& web, int) { web.navigate("https://stranger.test/a.zip"); }, 20},
        {"failed loads",
         [](FakeWebView& web, int) { web.finishLoad("https://stranger.test/", true); }, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh view per case, so the counts and the download slot start at zero.
        auto view = viewAt("https://stranger.test/");
        testing::internal::CaptureStdout();
        for (int i = 0; i < 1000; ++i) c.repeat(*fake(), i);
        const std::string log = testing::internal::GetCapturedStdout();
        // The first download runs, so its refusals start with the second.
        EXPECT_EQ(static_cast<size_t>(std::count(log.begin(), log.end(), '\n')), c.lines) << log;
        // None of the repeated actions reaches the router from the foreign page.
        EXPECT_TRUE(world.router.calls.empty());
        // Releases the download that the downloads case started, so later cases begin with a free
        // slot.
        world.finishDownloads();
    }
}

// After a load: device means statistics counted at once and firstOpened 5 seconds later. lang
// means setLang runs with the current language. token means the token is put in localStorage. Only
// our own device page counts as the device page; pendra_old also gets the token, as do maker https
// pages. A foreign site gets nothing, any file page gets the language, and a failed load gets
// nothing.
TEST_F(PageHost, AfterLoadRules) {
    const struct {
        std::string url;
        bool failed;
        bool device, lang, token;
    } cases[] = {
        {world.page("common", "#/device"), false, true, true, false},
        {world.page("pendra_old", "#/device"), false, true, true, true},
        {world.page("pendra_new", "#/device"), false, true, true, false},
        {"https://maker.example/tovel/home", false, false, false, true},
        {"https://evil.test/tovel/maker.example/pendra_old", false, false, false, false},
        // Any site may end its address so: only our own device page counts.
        {"https://evil.test/device", false, false, false, false},
        {"https://maker.example/device", false, false, false, true},
        {"file:///tmp/device", false, false, true, false},
        {world.page("pendra_old", "#/device"), true, false, false, false},
    };
    for (const auto& c : cases) {
        // A view per case on the stack, so each one has its own engine and timers.
        HomeContentView view(world.services);
        // Both counters are reset before each load.
        world.statistics = world.firstOpened = 0;
        fake()->finishLoad(c.url, c.failed);
        EXPECT_EQ(world.statistics, c.device ? 1 : 0) << c.url;
        EXPECT_EQ(fake()->countScripts("setLang(\"en\");"), c.lang ? 1u : 0u) << c.url;
        EXPECT_EQ(fake()->countScripts("localStorage.setItem('PENDRA_TOKEN',\"tok\");"),
                  c.token ? 1u : 0u)
            << c.url;
        // At 4.9 seconds firstOpened has not fired; it fires only after the full 5.0.
        world.dispatch.advance(4.9);
        EXPECT_EQ(world.firstOpened, 0) << c.url;
        world.dispatch.advance(0.1);
        EXPECT_EQ(world.firstOpened, c.device ? 1 : 0) << c.url;
    }
}

// Token and language go into the scripts as double-quoted literals: a double quote becomes \" and
// single quotes stay as they are, so the value never ends the literal. An unset token is written
// as the empty literal "".
TEST_F(PageHost, TokenAndLanguageAreStringLiterals) {
    world.token = "a'b\");x";
    world.language = "zh');alert(1);//";
    HomeContentView view(world.services);
    fake()->finishLoad(world.page("pendra_old", "#/device"));
    EXPECT_EQ(fake()->countScripts("setLang(\"zh');alert(1);//\");"), 1u);
    EXPECT_EQ(fake()->countScripts("localStorage.setItem('PENDRA_TOKEN',\"a'b\\\");x\");"), 1u);
    world.token.reset();
    fake()->finishLoad(world.page("pendra_old"));
    EXPECT_EQ(fake()->countScripts("localStorage.setItem('PENDRA_TOKEN',\"\");"), 1u);
}

// A notification reaches every view that is still alive and nothing else. CheckServerTimeInterval
// is carried out on the main loop and evaluates a fixed onDeviceCallback script.
// RefreshLanguageNotification applies the current language without waiting for the loop.
TEST_F(PageHost, NotificationsReachLiveViewsOnly) {
    auto first = viewAt(world.page("common"));
    // Kept because fake() moves on to each newer view.
    FakeWebView* firstFake = fake();
    auto second = viewAt("https://maker.example/");
    FakeWebView* secondFake = fake();
    auto gone = viewAt(world.page("common", "#/settings"));
    // This view is gone before any notification, so it must receive none.
    gone.reset();

    world.center.post("CheckServerTimeInterval");
    EXPECT_TRUE(firstFake->evaluations.empty()) << "moved to the main loop first";
    world.dispatch.runPending();
    // The expected script: a reply envelope with code 0, a data string that holds JSON-encoded
    // device fields, and the oneKeyDetect request.
    const std::string expected =
        "onDeviceCallback({\"message\":\"获取成功\",\"code\":0,\"data\":\"{\\\"desc\\\":\\\"\\\","
        "\\\"deviceCode\\\":0,\\\"deviceError\\\":3}\",\"request\":\"operation/oneKeyDetect\"});";
    EXPECT_EQ(firstFake->scripts(), std::vector<std::string>{expected});
    EXPECT_EQ(secondFake->scripts(), std::vector<std::string>{expected});

    world.language = "de";
    world.center.post("RefreshLanguageNotification");
    // No runPending call: the language script is already evaluated.
    EXPECT_EQ(firstFake->countScripts("setLang(\"de\");"), 1u);
    EXPECT_EQ(secondFake->countScripts("setLang(\"de\");"), 1u);
    EXPECT_EQ(world.context.liveViews().size(), 2u);

    world.center.post("CheckServerTimeInterval");
    first.reset();
    // One view is destroyed after the post but before the pass. Only the surviving view gets its
    // second callback.
    world.dispatch.runPending();  // queued for a view that is gone meanwhile
    EXPECT_EQ(secondFake->countScripts("onDeviceCallback"), 2u);
}

// Dialogs never show. Alert and confirm return unconfirmed, and a prompt returns no text.
// Before-unload is confirmed, so leaving the page is not blocked.
TEST_F(PageHost, ScriptDialogsAreAnsweredWithoutShowing) {
    auto view = viewAt(world.page("common"));
    auto& d = *fake()->delegate;
    using K = WebView::DialogKind;
    EXPECT_FALSE(d.runScriptDialog({K::Alert, "hello", ""}).confirmed);
    EXPECT_FALSE(d.runScriptDialog({K::Confirm, "sure?", ""}).confirmed);
    EXPECT_EQ(d.runScriptDialog({K::Prompt, "name?", "x"}).text, std::nullopt);
    EXPECT_TRUE(d.runScriptDialog({K::BeforeUnload, "", ""}).confirmed);
}

// Each view is built with both message handlers, the user-agent application name, scripts enabled,
// windows openable by script, and no minimum font size.
TEST_F(PageHost, EveryViewGetsTheSameConfiguration) {
    auto view = viewAt(world.page("common"));
    const auto& c = fake()->configuration;
    EXPECT_EQ(c.scriptMessageHandlers, (std::vector<std::string>{"CefViewQuery", "PlaySound"}));
    EXPECT_EQ(c.applicationNameForUserAgent, "HXPendra RI1Rivodev");
    EXPECT_TRUE(c.javaScriptEnabled);
    EXPECT_TRUE(c.javaScriptCanOpenWindowsAutomatically);
    EXPECT_EQ(c.minimumFontSize, 0);
}

}  // namespace
}  // namespace mivora::test

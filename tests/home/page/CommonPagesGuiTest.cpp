#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "home/page/PageWalk.h"
#include "support/GtkmmTest.h"

namespace mivora::test {
namespace {

using Json = nlohmann::json;

class CommonPagesGuiTest : public GtkmmTest {};

// Value set in a control and the change event sent, as a user would.
std::string change(const std::string& id, const std::string& value) {
    return "var c = document.getElementById('" + id + "'); c.value = '" + value +
           "'; c.dispatchEvent(new Event('change'));";
}
std::string toggle(const std::string& id) {
    return "document.getElementById('" + id + "').click();";
}

// A page window opens one page on its own, with no history: no back link, and nothing else in its
// place (the launch's permission page once showed a stray "null" above its heading).
TEST_F(CommonPagesGuiTest, APageOpenedOnItsOwnShowsNoBackLinkAndNoStrayText) {
    for (const char* page : {"settings", "permission", "navTab"}) {
        SCOPED_TRACE(page);
        PageWalk walk;
        walk.show(750, 500);
        ASSERT_TRUE(walk.open(PageWalk::page("common", std::string("#/") + page), page));
        EXPECT_EQ(walk.value("document.querySelectorAll('.back').length"), 0);
        EXPECT_EQ(walk.value("[].filter.call(document.querySelectorAll('body *'), function (e) {"
                             "  return [].some.call(e.childNodes, function (n) {"
                             "    return n.nodeType === 3 && n.textContent.trim() === 'null'; });"
                             "}).length"),
                  0);
    }
}

// Settings is the top of the side window: it never offers to go back, also when the user comes
// back to it from the pages it links to (the link then showed and did nothing, the window's
// history having nothing behind it). The pages it links to go back to where the user came from.
TEST_F(CommonPagesGuiTest, SettingsHasNoBackLinkAndTheLinkedPagesGoBackToWhereTheUserWas) {
    PageWalk walk;
    walk.show(750, 500);
    ASSERT_TRUE(walk.open(PageWalk::page("common", "#/settings"), "settings"));
    auto backLinks = [&] { return walk.value("document.querySelectorAll('.back').length"); };
    auto click = [&](const std::string& selector, const std::string& ready) {
        walk.readies.clear();
        walk.run("document.querySelector('" + selector + "').click();");
        return walk.waitReady(ready);
    };
    EXPECT_EQ(backLinks(), 0);
    const std::pair<const char*, const char*> links[] = {
        {"#toService", "service"}, {"#toFeedback", "feedback"}, {"#toPermission", "permission"}};
    for (const auto& [link, page] : links) {
        SCOPED_TRACE(page);
        ASSERT_TRUE(click(link, page));
        EXPECT_EQ(backLinks(), 1);
        ASSERT_TRUE(click(".back", "settings"));
        EXPECT_EQ(walk.value("location.hash"), "#/settings");
        EXPECT_EQ(backLinks(), 0);
    }
    // Two pages deep: each Back goes one page up.
    ASSERT_TRUE(click("#toService", "service"));
    ASSERT_TRUE(click("a[href=\"#/feedback\"]", "feedback"));
    ASSERT_TRUE(click(".back", "service"));
    EXPECT_EQ(backLinks(), 1);
    ASSERT_TRUE(click(".back", "settings"));
    EXPECT_EQ(backLinks(), 0);
    EXPECT_EQ(walk.errors, std::vector<std::string>{});
}

// Every control of the common pages: what the page sends and what the native side then holds.
TEST_F(CommonPagesGuiTest, EachControlReachesItsRouteAndIsStored) {
    PageWalk walk;
    walk.connect(12);
    const auto log = walk.api.home.root() / "launch.log";
    std::ofstream(log) << "a log line\n";
    walk.api.session.logFilepath = log.string();
    walk.api.dialog.scriptCancel();

    struct Case {
        const char* what;
        const char* fragment;
        std::string script;
        std::string request;  // exactly, or its beginning when it ends in "?"
        std::function<void(PageWalk&)> stored;
    };
    const std::vector<Case> cases = {
        {"no device: search again", "#/noDevice", toggle("searchAgain"),
         "operation/btnSearchDevice", [](PageWalk&) {}},
        {"language", "#/settings", change("language", "de"), "app/setAppSetting?lang=de",
         [](PageWalk& w) { EXPECT_EQ(w.api.language.uiLanguageCode(), "de"); }},
        {"start at login", "#/settings", toggle("autoStart"), "app/setAppSetting?autoStart=true",
         [](PageWalk& w) {
             EXPECT_TRUE(w.api.language.bootUpSwitch());
             EXPECT_EQ(w.api.bootUps, 1);
         }},
        {"area", "#/settings", change("area", "2"), "app/setAppSetting?areaFlag=2",
         [](PageWalk& w) { EXPECT_EQ(w.api.language.regionIndex(), 2); }},
        {"clear cache", "#/settings", toggle("clearCache"), "app/setAppSetting?cleanCache=1",
         [](PageWalk& w) { EXPECT_EQ(w.api.websiteData.removals, 1); }},
        {"export log", "#/settings", toggle("exportLogs"), "app/exportLogs",
         [](PageWalk& w) { ASSERT_EQ(w.api.dialog.shown.size(), 1u); }},
        {"documents", "#/settings", toggle("openPath"), "operation/openPath",
         [](PageWalk& w) { EXPECT_FALSE(w.api.workspace.opened.empty()); }},
        {"mouse settings", "#/settings", toggle("mouseSettings"), "app/openMouseSettings",
         [](PageWalk& w) { EXPECT_GE(w.api.workspace.opened.size(), 2u); }},
        {"feedback", "#/feedback",
         "document.getElementById('contact').value = 'ana@example.test';"
         "document.getElementById('phone').value = '+49 1';"
         "document.getElementById('content').value = 'a & b = c?';"
         "document.getElementById('withLog').click();" + toggle("send"),
         "app/sendEmail?contact=ana%40example.test&phoneNum=%2B49%201&content=a%20%26%20b%20%3D%20c%3F"
         "&withLog=false",
         [](PageWalk& w) {
             ASSERT_EQ(w.api.mails.size(), 1u);
             EXPECT_EQ(w.api.mails[0].contact, "ana@example.test");
             EXPECT_EQ(w.api.mails[0].phoneNum, "+49 1");
             EXPECT_EQ(w.api.mails[0].text, "a & b = c?");
             EXPECT_FALSE(w.api.mails[0].withLog);
         }},
        {"tab list", "#/navTab",
         "document.querySelector('#tabs .switch[data-index=\"1\"]').click();"
         "document.querySelectorAll('#tabs .tabrow')[1].querySelector('button').click();" +
             toggle("saveTabs"),
         "operation/setAiPageList?list=",
         [](PageWalk& w) {
             auto rows = w.api.profile.getFmdbCurrentDeviceTabList();
             ASSERT_EQ(rows.size(), 2u);
             EXPECT_EQ(rows[0].tabName.value_or(""), "ai_write") << "moved up";
             EXPECT_EQ(rows[0].hidden, 0) << "shown";
             // The page hands each row's id back, so the row moved whole.
             EXPECT_EQ(rows[0].tabId.value_or(""), "12AI_1");
             EXPECT_EQ(rows[0].url.value_or(""), "https://example.invalid/tabs/write");
             EXPECT_EQ(rows[1].tabId.value_or(""), "12AI_0");
             EXPECT_EQ(rows[1].url.value_or(""), "https://example.invalid/tabs/chat");
         }},
        {"permission", "#/permission", toggle("open-isOpenMic"),
         "app/setSystemAuthority?isOpenMic=1",
         [](PageWalk& w) {
             ASSERT_FALSE(w.api.probe.opened.empty());
             EXPECT_EQ(w.api.probe.opened.back(), 1);
         }},
    };

    ASSERT_TRUE(walk.open(PageWalk::page("common", "#/noDevice"), "noDevice"));
    std::string at = "#/noDevice";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (at != c.fragment) {
            const std::string name = std::string(c.fragment).substr(2);
            ASSERT_TRUE(walk.go(c.fragment, name));
            at = c.fragment;
        }
        auto sent = walk.act(c.script, c.request.substr(0, c.request.find('?')));
        ASSERT_TRUE(sent.has_value());
        if (c.request.ends_with("="))
            EXPECT_TRUE(sent->text.starts_with(c.request)) << sent->text;
        else
            EXPECT_EQ(sent->text, c.request);
        walk.settle();
        c.stored(walk);
    }
    // The cloud's interface languages replace the nine of the pages, shown as given.
    walk.api.language.setUiLanguageList(
        Json::array({{{"lang", "fr"}, {"langName", "Français"}}, {{"lang", "en"}, {"langName", "English"}}}));
    ASSERT_TRUE(walk.go("#/settings", "settings"));
    EXPECT_EQ(walk.value("[].map.call(document.getElementById('language').options, "
                         "function (o) { return o.value + '=' + o.textContent; }).join()"),
              "fr=Français,en=English");

    // A failed server clock check reaches the common pages too.
    walk.api.center.post("CheckServerTimeInterval");
    EXPECT_TRUE(runMainLoopUntil(
        [&] { return walk.value("document.getElementById('toast').className") == "toast error"; }));

    EXPECT_EQ(walk.refused(), std::vector<std::string>{});
    EXPECT_EQ(walk.errors, std::vector<std::string>{});
}

}  // namespace
}  // namespace mivora::test

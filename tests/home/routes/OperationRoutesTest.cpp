/*
 * Drives OperationRoutes directly, with no page, through answer, oneKeyDetect, checkTimeInterval
 * and deleteKeyWord. The Routes fixture builds it over a temporary home's database and profile
 * store and hands it lambdas that read the fixture's own fields. Each test therefore steers the
 * clock, API base, probe results and alert buttons by assigning fields, and reads back HTTP calls,
 * posted notifications, alerts and toasts. HTTP replies come only when a test answers a call
 * through the fake client, and an alert's completion waits in pending until a test calls it.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <memory>
#include <string>

#include "core/Coding.h"
#include "core/HXUserInfoData.h"
#include "core/NotificationCenter.h"
#include "core/storage/GDMSqliteOperation.h"
#include "core/storage/UserDefaults.h"
#include "fakes/FakeHttpClient.h"
#include "fakes/FakePermissionProbe.h"
#include "fakes/FakeWorkspace.h"
#include "fakes/ManualDispatch.h"
#include "home/routes/HttpDate.h"
#include "home/routes/OperationRoutes.h"
#include "platform/linux/GLibDispatch.h"
#include "platform/linux/LinuxPermissionProbe.h"
#include "platform/linux/SoupHttpClient.h"
#include "profiles/DeviceConfigManger.h"
#include "profiles/keys/SearchCmdModel.h"
#include "support/LoopbackServer.h"
#include "support/ScopedEnv.h"
#include "support/SilentUnixSocket.h"
#include "support/TempHome.h"

namespace mivora::test {
namespace {

using Clock = std::chrono::system_clock;
using Json = OperationRoutes::Json;

// 2024-05-01 05:45:07 UTC
const Clock::time_point kServerTime = Clock::time_point(std::chrono::seconds(1714542307));
// The same instant as kServerTime in HTTP date form; the clock-check offsets are measured against
// it.
const std::string kServerDate = "Wed, 01 May 2024 05:45:07 GMT";

// The routes over a temporary database and profile store, fake probes, a recording alert and a
// chosen clock.
class Routes : public testing::Test {
  protected:
    // routes_ is declared after every field the routes are built from, so those are all
    // constructed first.
    Routes()
        : defaults("standard", home.root() / "config"),
          db(home.root() / "routes.sqlite"),
          profile(session, defaults, home.root() / "resources"),
          routes_(make(http)),
          routes(*routes_) {
        // The profile store keeps its tab list in this database, which the tab-list test reads
        // back.
        profile.setDataBase(&db);
        // A net status the self-test cases count as reachable, giving code 0.
        session.netStatus = 2;
        // Each of these notifications appends its name to posted, in posting order; the tokens
        // stay in observers for the fixture's lifetime.
        for (const char* name : {"CheckServerTimeInterval", "AddAiTabNotification",
                                 "SendEmailCloseNotification", "RefreshViewNotification",
                                 "UpgradeFirmwareNotification"})
            observers.push_back(center.addObserver(name, [this, name] { posted.push_back(name); }));
    }

    // A fresh OperationRoutes over the given client, so a test can pair a real HTTP client or
    // probe with the fixture's state. probeMicrophone is read once here, so it must be set before
    // the call.
    std::unique_ptr<OperationRoutes> make(HttpClient& client) {
        return std::make_unique<OperationRoutes>(OperationRoutes::Collaborators{
              session, db, profile, center, workspace, client,
              probeMicrophone ? probeMicrophone
                              : [this](std::function<void(bool, bool)> done) {
                                    ++probes;
                                    // With holdProbe the answer waits in heldProbe until the test
                                    // gives it, as a slow sound system would.
                                    if (holdProbe) heldProbe = std::move(done);
                                    else done(capture, microphone);
                                },
              [this] { return accessibility; }, [this] { return base; }, [this] { return now; },
              [this](std::function<void()> done) {
                  // Stands in for the update check: it only counts and answers at once.
                  versionChecks++;
                  done();
              },
              [this](const std::string& title, const std::string&, const std::string& left,
                     const std::string& right, std::function<void(int)> completion) {
                  // Records the alert as title|left|right and keeps its completion for the test to
                  // press a button with.
                  alerts.push_back(title + "|" + left + "|" + right);
                  pending = std::move(completion);
              },
              [](const std::string& t) { return t; }, [](const std::string& t) { return t; },
              [this] { return home.root() / "data"; },
              [](bool clockOff) { return Json{{"clockOff", clockOff}}; },
              [this](const std::string& text) { toasts.push_back(text); }});
    }
    // The URL of each request made through the fake client so far, in call order.
    std::vector<std::string> dateUrls() {
        std::vector<std::string> urls;
        for (const auto& call : http.calls()) urls.push_back(call.url);
        return urls;
    }
    // Answers the last request with a reply carrying that Date, or none.
    void replyWithDate(const std::optional<std::string>& date, int status = 404) {
        // Answering needs a request, so the routes must just have made one.
        ASSERT_FALSE(http.calls().empty());
        HttpReply reply;
        // A 404 HTML page by default: the clock check reads the Date header whatever the status.
        reply.status = status;
        reply.contentType = "text/html";
        if (date) reply.headers = {{"Date", *date}};
        // Replies to the last call only; earlier calls stay unanswered.
        http.reply(http.calls().size() - 1, reply);
    }

    // The self-test's answer, if it came.
    std::optional<Json> selfTest(OperationRoutes& r) {
        std::optional<Json> got;
        // got stays empty when the probe holds its answer, since the reply only comes through this
        // callback.
        EXPECT_TRUE(r.oneKeyDetect([&got](Json j) { got = std::move(j); }));
        return got;
    }
    Json answer(const std::string& route, const std::string& request) {
        auto a = routes.answer(route, request);
        EXPECT_TRUE(a.has_value()) << route;
        // An unknown route or a reply without data gives an empty JSON string, so callers can
        // index the result without checks.
        return a && a->data ? *a->data : Json("");
    }
    // The keyword table as the database returns it; the tests index its rows by position.
    std::vector<SearchCmdModel> rows() {
        return db.selectAllDataBaseWithtableName<SearchCmdModel>(SearchCmdModel::kTableName);
    }

    TempHome home;
    // Queued background work runs only when a test calls runPending.
    ManualDispatch dispatch;
    HXUserInfoData session;
    UserDefaults defaults;
    GDMSqliteOperation db;
    DeviceConfigManger profile;
    NotificationCenter center;
    FakeWorkspace workspace;
    FakeHttpClient http;
    // What the default probe and the accessibility query answer.
    bool capture = true, microphone = true, accessibility = true;
    int probes = 0;
    bool holdProbe = false;
    std::function<void(bool, bool)> heldProbe;
    std::function<void(std::function<void(bool, bool)>)> probeMicrophone;
    // The API base the routes build URLs from, read at each request; reset() leaves no host to
    // ask.
    std::optional<std::string> base = std::string("https://api.maker.test");
    // The clock the routes read; tests shift it against kServerTime.
    Clock::time_point now = kServerTime;
    int versionChecks = 0;
    std::vector<std::string> alerts, posted, toasts;
    // Completion of the latest alert; calling it with a button code answers that alert.
    std::function<void(int)> pending;
    std::vector<NotificationCenter::Token> observers;
    std::unique_ptr<OperationRoutes> routes_;
    OperationRoutes& routes;
};

// Per the cases: net 0 or -1 gives 1, no capture source 6, microphone refused as well 7,
// accessibility off 9; when several fail, the later check's code wins, so the all-failing case
// gives 9.
TEST_F(Routes, SelfTestReportsTheLastFailingCheckAndStartsTheClockCheck) {
    const struct {
        int64_t net;
        bool capture, microphone, accessibility;
        int code;
    } cases[] = {
        {2, true, true, true, 0},   {1, true, true, true, 0},  {0, true, true, true, 1},
        {-1, true, true, true, 1},  {2, false, true, true, 6}, {2, false, false, true, 7},
        {0, true, true, false, 9},  {0, false, false, false, 9},
    };
    for (const auto& c : cases) {
        session.netStatus = c.net;
        capture = c.capture;
        microphone = c.microphone;
        accessibility = c.accessibility;
        // Cleared per case, so each case's single clock request and single probe are counted
        // alone.
        http.calls().clear();
        probes = 0;
        EXPECT_EQ(selfTest(routes),
                  (Json{{"desc", ""}, {"deviceCode", 0}, {"deviceError", c.code}}))
            << c.net << c.capture << c.microphone << c.accessibility;
        EXPECT_EQ(probes, 1) << "one look at the sound system per self-test";
        // Every self-test also starts the clock check, which asks for the client IP path on the
        // API base.
        EXPECT_EQ(dateUrls(), std::vector<std::string>{
                                "https://api.maker.test/api-product/ipBlack/getClientIpAddress"});
    }
    // answer() gives no synchronous reply for the self-test; it answers only through the
    // oneKeyDetect callback.
    EXPECT_FALSE(routes.answer("operation/oneKeyDetect", "operation/oneKeyDetect"))
        << "answered only when the probe has";
}

// The sound system may be slow to answer: the page is answered, and the clock check started,
// once it has; routes gone by then answer nothing.
TEST_F(Routes, SelfTestWaitsForTheSoundProbe) {
    holdProbe = true;
    std::optional<Json> got;
    routes.oneKeyDetect([&got](Json j) { got = std::move(j); });
    EXPECT_FALSE(got);
    EXPECT_TRUE(http.calls().empty());
    ASSERT_TRUE(heldProbe);
    // No source but microphone access gives 6, and only now is the single clock request made.
    std::exchange(heldProbe, nullptr)(false, true);
    ASSERT_TRUE(got);
    EXPECT_EQ((*got)["deviceError"], 6);
    EXPECT_EQ(http.calls().size(), 1u);

    // A second instance is destroyed while its probe is still held; answering afterwards must not
    // reach its callback.
    auto early = make(http);
    bool answered = false;
    early->oneKeyDetect([&answered](Json) { answered = true; });
    early.reset();
    std::exchange(heldProbe, nullptr)(true, true);
    EXPECT_FALSE(answered);
}

// The application's probe: one question to the sound system, asked off the main loop, whose two
// answers become items 6 and 7.
TEST_F(Routes, SelfTestAsksTheSoundSystemOnceInTheBackground) {
    // Microphone access other than authorized gives 7 even without a source, so 7 outranks 6.
    const struct {
        bool hasSource;
        int64_t access;
        int code;
    } cases[] = {
        {true, PermissionProbe::kAuthorized, 0},
        {false, PermissionProbe::kAuthorized, 6},
        {true, PermissionProbe::kDenied, 7},
        {true, PermissionProbe::kNotDetermined, 7},
        {false, PermissionProbe::kDenied, 7},
    };
    for (const auto& c : cases) {
        FakePermissionProbe probe;
        probe.hasSource = c.hasSource;
        probe.microphone = c.access;
        // soundProbe wraps the permission probe so its question runs through the dispatch, off the
        // main loop.
        probeMicrophone = OperationRoutes::soundProbe(probe, dispatch);
        auto real = make(http);
        std::optional<Json> got;
        real->oneKeyDetect([&got](Json j) { got = std::move(j); });
        EXPECT_FALSE(got) << "not before the background work has run";
        // Runs the queued probe work and its reply, which must then answer the page.
        dispatch.runPending();
        ASSERT_TRUE(got);
        EXPECT_EQ((*got)["deviceError"], c.code) << c.hasSource << " " << c.access;
        // One question, named sound, yields both the source and the access answer.
        EXPECT_EQ(probe.asked, std::vector<std::string>{"sound"});
    }
}

// A sound server that takes the connection and never answers: the main loop runs on while the
// probe waits on its own thread, and the page then hears that access could not be confirmed.
TEST_F(Routes, ASoundServerThatStallsDoesNotHoldTheMainLoop) {
    // A socket that accepts the connection but never replies stands in for the sound server.
    SilentUnixSocket silent(home.root() / "pulse-stalled");
    ASSERT_TRUE(silent.listening());
    // Points the sound client at the silent socket for this scope only.
    ScopedEnv server("PULSE_SERVER", "unix:" + silent.path().string());
    // No ALSA devices either: only the silent server is asked.
    LinuxPermissionProbe probe(
        AlsaCaptureDevices({home.root() / "no-pcm", home.root() / "no-snd"}));
    // A real GLib dispatch, so the probe waits on its own thread and its reply comes back through
    // the main loop.
    GLibDispatch mainLoop;
    probeMicrophone = OperationRoutes::soundProbe(probe, mainLoop);
    auto real = make(http);
    std::optional<Json> got;
    bool loopRanMeanwhile = false;
    real->oneKeyDetect([&got](Json j) { got = std::move(j); });
    // Queued after the probe starts; if it runs while got is still empty, the main loop was free
    // during the wait.
    mainLoop.async([&] { loopRanMeanwhile = !got; });
    ASSERT_TRUE(runMainLoopUntil([&] { return got.has_value(); }));
    EXPECT_TRUE(loopRanMeanwhile);
    // A server that never answers counts as access not confirmed, code 7.
    EXPECT_EQ((*got)["deviceError"], 7);
}

TEST_F(Routes, ClockCheckComparesTheServersDateWithTheClock) {
    // Beyond 120 seconds either way posts CheckServerTimeInterval and sets clockOff; exactly 120
    // does neither and clears it. A +0800 Date names the same instant. An unparsable or absent
    // Date posts nothing and keeps the previous result, true here.
    const struct {
        std::optional<std::string> date;
        double offset;
        bool posted;
        bool clockOff;  // a Date that does not parse leaves the last result
    } cases[] = {
        {kServerDate, 121, true, true},
        {kServerDate, -121, true, true},
        {kServerDate, 120, false, false},
        {kServerDate, -120, false, false},
        {"Wed, 01 May 2024 13:45:07 +0800", 121, true, true},
        {"2024-05-01T05:45:07Z", 1000, false, true},
        {std::nullopt, 1000, false, true},
    };
    for (const auto& c : cases) {
        posted.clear();
        // For example, offset 121 puts the clock 121 seconds ahead of the server's Date.
        now = kServerTime + std::chrono::seconds(static_cast<int>(c.offset));
        routes.checkTimeInterval();
        replyWithDate(c.date);
        EXPECT_EQ(posted.size(), c.posted ? 1u : 0u) << c.date.value_or("none") << " " << c.offset;
        EXPECT_EQ(routes.clockOff(), c.clockOff);
    }
    posted.clear();
    routes.checkTimeInterval();
    // A transport failure carries no Date, so the true result of the last case stays.
    http.fail(http.calls().size() - 1, "connection refused");
    EXPECT_TRUE(posted.empty());
    EXPECT_TRUE(routes.clockOff()) << "a failed request changes nothing";
    const size_t asked = http.calls().size();
    base.reset();
    routes.checkTimeInterval();
    EXPECT_EQ(http.calls().size(), asked) << "no API host chosen yet: nothing asked";
}

// The real client against a server whose Date is chosen, under a locale with German month and
// day names: the Date of an error page counts as well.
TEST_F(Routes, ClockCheckReadsTheDateOfARealReply) {
    // A local server that answers the clock path with a 404 page carrying the chosen Date.
    LoopbackServer server;
    ServedReply page;
    page.status = 404;
    page.contentType = "text/html";
    page.headers = {{"Date", kServerDate}};
    server.on(OperationRoutes::kClockPath, page);
    SoupHttpClient client;
    auto real = make(client);
    // base is read through the lambda at request time, so setting it after make still takes
    // effect.
    base = server.url();
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    // Under a German locale the Date must still parse, so parsing cannot rely on the locale's
    // month names.
    std::setlocale(LC_ALL, "de_DE.UTF-8");
    now = kServerTime + std::chrono::seconds(121);
    real->checkTimeInterval();
    // Real replies arrive through the main loop, so it is spun until the notification lands.
    EXPECT_TRUE(runMainLoopUntil([&] { return !posted.empty(); }));
    EXPECT_TRUE(real->clockOff());
    now = kServerTime + std::chrono::seconds(120);
    real->checkTimeInterval();
    // The second check, at 120 seconds, clears clockOff without posting again.
    EXPECT_TRUE(runMainLoopUntil([&] { return !real->clockOff(); }));
    std::setlocale(LC_ALL, saved.c_str());
    EXPECT_EQ(posted, std::vector<std::string>{"CheckServerTimeInterval"});
    EXPECT_EQ(server.requests().size(), 2u);
}

TEST_F(Routes, KeywordsAddEditListAndDelete) {
    // The expected content shows that an unencoded & and = after content= stay part of the value.
    const std::string add =
        "voiceSearch/addKeyWord?cmdType=1&keyword=notes&keywordType=file&content=/home/u/a b&c=d.txt";
    answer("voiceSearch/addKeyWord", add);
    // Ids come from the clock's seconds; a second add in the same second takes the next value,
    // 1714542307 then 1714542308.
    answer("voiceSearch/addKeyWord", add);  // the same second
    auto list = answer("voiceSearch/getKeyWords", "voiceSearch/getKeyWords");
    ASSERT_EQ(list["totalNum"], 2);
    const std::string first = list["array"][0]["id"], second = list["array"][1]["id"];
    EXPECT_EQ(first, "1714542307");
    EXPECT_EQ(second, "1714542308") << "ids stay unique";
    EXPECT_EQ(list["array"][0]["content"], "/home/u/a b&c=d.txt") << "a plain path, kept whole";

    // Edits by id and leaves the other row's keyword as it was.
    answer("voiceSearch/editKeyWord", "voiceSearch/editKeyWord?id=" + second + "&keyword=todo");
    EXPECT_EQ(rows()[1].keyword, "todo");
    EXPECT_EQ(rows()[0].keyword, "notes");

    // Deleting asks first; only "确定" (the second button's code) deletes.
    std::vector<std::optional<bool>> done;
    // Codes 1000 and 0 both cancel: the completion is never called and nothing is deleted.
    for (int code : {1000, 0}) {
        routes.deleteKeyWord("voiceSearch/deleteKeyWord?id=" + first,
                             [&](bool ok) { done.push_back(ok); });
        // Each delete must raise an alert before anything changes.
        ASSERT_TRUE(pending);
        std::exchange(pending, nullptr)(code);
    }
    EXPECT_TRUE(done.empty()) << "cancelled: no reply";
    EXPECT_EQ(rows().size(), 2u);
    EXPECT_EQ(alerts.back(), "确定要删除语音指令|确定|取消");
    routes.deleteKeyWord("voiceSearch/deleteKeyWord?id=" + first, [&](bool ok) { done.push_back(ok); });
    // 1001 confirms: the delete answers true and only the first row goes.
    std::exchange(pending, nullptr)(1001);
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0], true);
    ASSERT_EQ(rows().size(), 1u);
    EXPECT_EQ(rows()[0].keyId, second);
}

TEST_F(Routes, AFailingDeletePassesTheDatabasesResultOn) {
    // In a fresh fixture the first add takes kServerTime's seconds as its id, which the delete
    // below names.
    answer("voiceSearch/addKeyWord", "voiceSearch/addKeyWord?keyword=a&content=/x");
    std::optional<bool> done;
    routes.deleteKeyWord("voiceSearch/deleteKeyWord?id=1714542307", [&](bool ok) { done = ok; });
    db.delectTableWithtableName(SearchCmdModel::kTableName);  // the table is gone meanwhile
    // The delete runs only when the alert is answered, so the database's state at that moment
    // decides the result.
    std::exchange(pending, nullptr)(1001);
    EXPECT_EQ(done, false);
}

TEST_F(Routes, AiPageListGoodAndNotBase64) {
    const std::string list = R"([{"tabName":"Mail","url":"https://mail.test"}])";
    // The list travels base64-encoded in list=; a good one stores the tabs and posts both
    // notifications, in this order.
    answer("operation/setAiPageList",
           "operation/setAiPageList?list=" + coding::hx_base64EncodeString(list));
    EXPECT_EQ(posted, (std::vector<std::string>{"AddAiTabNotification", "SendEmailCloseNotification"}));
    const auto stored = profile.getFmdbCurrentDeviceTabList();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].url, "https://mail.test");
    EXPECT_TRUE(answer("operation/aiPageList", "operation/aiPageList").is_array());

    posted.clear();
    answer("operation/setAiPageList", "operation/setAiPageList?list=not*base64");
    answer("operation/setAiPageList", "operation/setAiPageList?other=1");
    // JSON, but no list: the stored tabs stay.
    answer("operation/setAiPageList",
           "operation/setAiPageList?list=" + coding::hx_base64EncodeString(R"({"tabName":"x"})"));
    // Bad base64, no list parameter and JSON that is not a list each store nothing, yet each still
    // posts SendEmailCloseNotification once.
    EXPECT_EQ(posted, std::vector<std::string>(3, "SendEmailCloseNotification"));
    EXPECT_EQ(profile.getFmdbCurrentDeviceTabList().size(), 1u) << "nothing stored";
}

TEST_F(Routes, OperationsAndNotifications) {
    // checkUpdate ignores its parameters, answers an empty string and runs the version check once.
    EXPECT_EQ(answer("operation/checkUpdate", "operation/checkUpdate?x=1"), Json(""));
    EXPECT_EQ(versionChecks, 1);
    const std::string folder = (home.root() / "data").string();
    answer("operation/openPath", "operation/openPath");
    // The data folder is opened as a file: URI through the workspace.
    EXPECT_EQ(workspace.opened, std::vector<std::string>{"file:" + folder});
    EXPECT_TRUE(toasts.empty());
    // No file manager on the desktop: the user hears so, with the folder to go to.
    workspace.answer = false;
    answer("operation/openPath", "operation/openPath");
    EXPECT_EQ(toasts, std::vector<std::string>{"无法打开数据文件夹\n" + folder});
    workspace.answer = true;
    answer("operation/btnSearchDevice", "operation/btnSearchDevice");
    answer("operation/upgradeFirmware", "operation/upgradeFirmware");
    // btnSearchDevice posts RefreshViewNotification, and upgradeFirmware posts
    // UpgradeFirmwareNotification.
    EXPECT_EQ(posted, (std::vector<std::string>{"RefreshViewNotification", "UpgradeFirmwareNotification"}));
    // The status-list lambda echoes the flag it gets, so this shows the route passes the current
    // clock result, false in a fresh fixture.
    EXPECT_EQ(answer("operation/checkStatusList", "operation/checkStatusList"), (Json{{"clockOff", false}}));
    // A route outside this set gives no answer at all rather than an error reply.
    EXPECT_FALSE(routes.answer("app/appSetting", "app/appSetting").has_value());
}

}  // namespace
}  // namespace mivora::test

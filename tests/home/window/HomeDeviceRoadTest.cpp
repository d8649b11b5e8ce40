/*
 * Drives HomeDeviceRoad through a fixture whose ports are lambdas that record each
 * cloud-configuration, device-token and firmware request, so a test can answer it later. With
 * autoReply set, those requests are instead answered on ManualDispatch timers. RecordingView
 * counts what the road asks the window to do. A typical test calls connect to put a mouse in the
 * session and refreshUI to start a road. It then answers both halves, cloud first and token
 * second, and runs pending dispatch work before checking the view and the session token. Timing
 * rules are checked by advancing the fake clock by the road's own constants.
 */
#include "home/window/HomeDeviceRoad.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "core/HXUserInfoData.h"
#include "fakes/ManualDispatch.h"
#include "platform/HttpClient.h"

namespace mivora::test {
namespace {

using nlohmann::json;

// Stands in for the window: counters record how often each view call came, and the last tabs,
// shown index, add-button state and logo are kept for assertions.
struct RecordingView : HomeDeviceView {
    int noDevice = 0;
    int hidden = 0;
    int tabSets = 0;
    std::vector<HomeTab> tabs;
    std::optional<size_t> shown;
    std::optional<bool> addVisible;
    std::optional<std::string> logo;
    bool wideLogo = false;
    std::vector<json> updateWindows;
    int loads = 0;
    // A page view that loads: the tabs that keep theirs load nothing.
    std::function<void(const HomeTab&)> onLoad;

    // Clears the recorded tabs so that, after the no-device page, a check on tabs sees none.
    void showNoDevice() override {
        ++noDevice;
        tabs.clear();
    }
    void hideDeviceView() override { ++hidden; }
    // Only tabs whose keeps flag is false count as loads and fire onLoad, so a rebuild that keeps
    // a page triggers no page search.
    void showTabs(const std::vector<HomeTab>& t, std::optional<size_t> s) override {
        ++tabSets;
        tabs = t;
        shown = s;
        for (const auto& tab : t)
            if (!tab.keeps) {
                ++loads;
                if (onLoad) onLoad(tab);
            }
    }
    void setAddButtonVisible(bool v) override { addVisible = v; }
    void setLogo(const std::optional<std::string>& image, bool wide) override {
        logo = image;
        wideLogo = wide;
    }
    void openUpdateWindow(const json& offer) override { updateWindows.push_back(offer); }
};

// A request that the test answers.
struct PendingRequest {
    HomeDeviceRoad::Parameters parameters;
    HomeDeviceRoad::Success success;
    HomeDeviceRoad::Failure failure;
};

struct HomeDeviceRoadTest : ::testing::Test {
    ManualDispatch dispatch;
    HXUserInfoData session;
    RecordingView view;
    std::vector<DeviceConfigModel> rows;
    // Completion callbacks of cloud-configuration requests, newest last; calling one finishes that
    // half of its road.
    std::vector<std::function<void()>> cloudWaiting;
    // Each device-token request with its callbacks, in the order roads sent them; the index is
    // also the n used for rotated tokens.
    std::vector<PendingRequest> tokenRequests;
    std::vector<PendingRequest> firmwareRequests;
    int profileLoads = 0;
    std::optional<std::string> titleImage;
    std::unique_ptr<HomeDeviceRoad> road;
    // Requests answer by themselves after a while, with this token reply.
    std::optional<json> autoReply;
    bool rotateToken = false;  // a new token on every request

    HomeDeviceRoadTest() {
        rows = {row("chat", "https://chat.example/a", "sn"), row("mail", "https://mail.example/"),
                row("Device", "")};
        HomeDeviceRoad::Ports p;
        p.session = &session;
        p.dispatch = &dispatch;
        p.loadProfile = [this] { ++profileLoads; };
        // With autoReply set, the callback also runs by itself 0.3 after the request; it is still
        // recorded so a test may call it by hand.
        p.cloudConfiguration = [this](std::function<void()> done) {
            if (autoReply) dispatch.after(0.3, done);
            cloudWaiting.push_back(std::move(done));
        };
        // An auto reply comes 0.5 after the request, so the cloud half always ends first. With
        // rotateToken, datas becomes tok-0, tok-1 and so on from the request's index, so every
        // road brings a different token.
        p.deviceToken = [this](const auto& params, auto ok, auto fail) {
            if (autoReply)
                dispatch.after(0.5, [this, ok, n = tokenRequests.size()] {
                    json reply = *autoReply;
                    if (rotateToken) reply["datas"] = "tok-" + std::to_string(n);
                    ok(reply);
                });
            tokenRequests.push_back({params, std::move(ok), std::move(fail)});
        };
        p.firmwareCheck = [this](const auto& params, auto ok, auto fail) {
            firmwareRequests.push_back({params, std::move(ok), std::move(fail)});
        };
        // Returns the current rows on every call, so a test that edits rows changes the next built
        // tab set.
        p.tabList = [this] { return rows; };
        p.tabName = [](const std::string& code) { return "T:" + code; };
        p.signUrl = [](const std::string& url, const std::optional<std::string>& param) {
            return url + "?signed=" + param.value_or("none");
        };
        p.devicePage = [] { return std::string("file:///pages/device"); };
        p.showHiddenTab = [] { return true; };
        p.titleImage = [this] { return titleImage; };
        p.bluetoothUuid = [] { return std::string("0000FFF0-0000-1000-8000-00805F9B34FB"); };
        // A fixed clock string, which ends up as the sign parameter of the token request.
        p.now = [] { return std::string("1700000000000"); };
        road = std::make_unique<HomeDeviceRoad>(std::move(p), view);
    }

    // An empty url leaves url unset, which is the row that becomes the device page.
    static DeviceConfigModel row(const std::string& code, const std::string& url,
                                 std::optional<std::string> param = std::nullopt) {
        DeviceConfigModel m;
        m.tabCode = code;
        if (!url.empty()) m.url = url;
        m.encryptParam = std::move(param);
        return m;
    }

    // Puts a new mouse object into the session. The mode decides the token parameters checked
    // below: mode 2 sends the uuid instead of vid and pid.
    void connect(const std::string& sn, int64_t mode = 1, std::string version = "9",
                 int64_t model = 30) {
        auto item = std::make_shared<HXMouseInfoItem>();
        item->sn = sn;
        item->deviceConnectionMode = mode;
        item->deviceNum = model;
        item->vid = 0x1a2b;
        item->pid = 0x00c;
        item->softwareVersion = version;
        session.setMouseInfoItem(item);
    }
    // Long enough after the last road that the next one for the same mouse runs.
    void untilARoadMayRunAgain() {
        dispatch.advance(HomeDeviceRoad::kSettleSeconds + HomeDeviceRoad::kCalmSeconds);
    }
    // Both halves of the newest road answer; the token request with reply.
    void finishRoad(const json& reply) {
        // A fatal assertion in a void helper returns only from the helper, so a failure here is
        // reported but the calling test goes on.
        ASSERT_FALSE(cloudWaiting.empty());
        ASSERT_FALSE(tokenRequests.empty());
        // Cloud half first, then the token reply, then queued dispatch work is run so anything the
        // road posted takes effect.
        cloudWaiting.back()();
        tokenRequests.back().success(reply);
        dispatch.runPending();
    }
};

// Without a mouse, no token is requested and the logo is set to nullopt.
TEST_F(HomeDeviceRoadTest, NoDeviceShowsTheNoDevicePageAndTheOwnLogo) {
    road->refreshUI();
    EXPECT_EQ(view.noDevice, 1);
    EXPECT_TRUE(tokenRequests.empty());
    EXPECT_EQ(view.logo, std::nullopt);
}

// Mode 1 sends vid and pid as 0x plus four uppercase hex digits: vid 0x1a2b gives 0x1A2B and pid
// 0x00c gives 0x000C; sign is the now() value. Each road also loads the profile once and hides the
// device view once.
TEST_F(HomeDeviceRoadTest, TokenParametersPerConnection) {
    connect("SN1", 1);
    road->refreshUI();
    ASSERT_EQ(tokenRequests.size(), 1u);
    EXPECT_EQ(tokenRequests[0].parameters,
              (HomeDeviceRoad::Parameters{{"model", "30"}, {"sign", "1700000000000"}, {"sn", "SN1"},
                                          {"vid", "0x1A2B"}, {"pid", "0x000C"}}));
    connect("SN2", 2);
    road->refreshUI();
    ASSERT_EQ(tokenRequests.size(), 2u);
    EXPECT_EQ(tokenRequests[1].parameters.at("uuid"), "0000FFF0-0000-1000-8000-00805F9B34FB");
    EXPECT_FALSE(tokenRequests[1].parameters.contains("vid"));
    EXPECT_EQ(profileLoads, 2);
    EXPECT_EQ(view.hidden, 2);
}

// The build waits for both halves. Rows with a url get signUrl's address; the urlless third row
// gets the device page, device true and tag 242, which is 240 plus its index.
TEST_F(HomeDeviceRoadTest, JoinedRoadBuildsSignedTabsAndTheDevicePage) {
    connect("SN1");
    road->refreshUI();
    cloudWaiting.back()();
    dispatch.runPending();
    EXPECT_EQ(view.tabSets, 0) << "waits for the token request too";
    // Stdout is captured around the token reply to show the reply is logged without the token
    // itself.
    testing::internal::CaptureStdout();
    tokenRequests.back().success(json{{"resp_code", 0}, {"datas", "secret-token-42"}});
    dispatch.runPending();
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(log.find("secret-token-42"), std::string::npos) << log;
    EXPECT_NE(log.find("update message--"), std::string::npos) << log;
    EXPECT_EQ(session.userToken, "secret-token-42");

    ASSERT_EQ(view.tabSets, 1);
    ASSERT_EQ(view.tabs.size(), 3u);
    EXPECT_EQ(view.tabs[0].address, "https://chat.example/a?signed=sn");
    EXPECT_EQ(view.tabs[1].address, "https://mail.example/?signed=none");
    EXPECT_EQ(view.tabs[2].address, "file:///pages/device");
    EXPECT_TRUE(view.tabs[2].device);
    EXPECT_EQ(view.tabs[0].title, "T:chat");
    EXPECT_EQ(view.tabs[2].tag, 242);
    EXPECT_EQ(view.shown, 0u);
    EXPECT_EQ(view.addVisible, true);
}

// Only a numeric resp_code of 0 with a text datas replaces the token. Every other reply, and a
// failed request, keeps the old token while the tabs are still built.
TEST_F(HomeDeviceRoadTest, TokenKeptUnlessTheCheckSucceeds) {
    const struct {
        const char* what;
        json reply;
        bool fail;
    } cases[] = {
        {"non-zero code", json{{"resp_code", 7}, {"datas", "new"}}, false},
        {"code as text, not a number", json{{"resp_code", "x"}, {"datas", "new"}}, false},
        {"datas not text", json{{"resp_code", 0}, {"datas", json::object()}}, false},
        {"failed request", json(), true},
    };
    connect("SN1");
    session.userToken = "old";
    for (const auto& c : cases) {
        // Each case waits out the repeat guard; otherwise refreshUI for the same mouse would start
        // no road.
        untilARoadMayRunAgain();
        road->refreshUI();
        cloudWaiting.back()();
        if (c.fail)
            tokenRequests.back().failure(HttpFailure{0, "refused"});
        else
            tokenRequests.back().success(c.reply);
        dispatch.runPending();
        EXPECT_EQ(session.userToken, "old") << c.what;
        EXPECT_EQ(view.tabs.size(), 3u) << c.what << ": the tabs come all the same";
    }
}

// A road builds only if it is the newest and its mouse is still the session's mouse. Here the
// older SN1 road ends last, adds no tab set, and its token t1 is not stored.
TEST_F(HomeDeviceRoadTest, OnlyTheNewestRoadForTheCurrentDeviceBuilds) {
    connect("SN1");
    road->refreshUI();
    connect("SN2");  // another mouse before the first road ended
    road->refreshUI();
    ASSERT_EQ(tokenRequests.size(), 2u);
    // The older road ends last; it must not add a second set.
    cloudWaiting[1]();
    tokenRequests[1].success(json{{"resp_code", 0}, {"datas", "t2"}});
    dispatch.runPending();
    cloudWaiting[0]();
    tokenRequests[0].success(json{{"resp_code", 0}, {"datas", "t1"}});
    dispatch.runPending();
    EXPECT_EQ(view.tabSets, 1);
    EXPECT_EQ(session.userToken, "t2");

    // The device leaves while its road waits (its notification not yet handled).
    untilARoadMayRunAgain();
    road->refreshUI();
    ASSERT_EQ(tokenRequests.size(), 3u);
    // Clears the mouse without calling refreshUI, so the road learns of it only when it ends.
    session.setMouseInfoItem(nullptr);
    finishRoad(json{{"resp_code", 0}, {"datas", "t3"}});
    EXPECT_EQ(view.tabSets, 1);
    EXPECT_NE(session.userToken, "t3") << "a token of a gone device is not kept";

    // Another device came in meanwhile.
    connect("SN1");
    road->refreshUI();
    // SN9 replaces SN1 before the SN1 road ends, so that road builds nothing.
    connect("SN9");
    finishRoad(json{{"resp_code", 0}});
    EXPECT_EQ(view.tabSets, 1);
}

// The repeat guard: while a road for a mouse runs, or less than kSettleSeconds after it ended,
// refreshUI for that same mouse starts nothing.
TEST_F(HomeDeviceRoadTest, AskingAgainForTheSameMouseWhileItsRoadRunsOrJustEndedStartsNone) {
    connect("SN1");
    road->refreshUI();
    road->refreshUI();  // the device page's search, while the road runs
    EXPECT_EQ(tokenRequests.size(), 1u);
    EXPECT_EQ(profileLoads, 1);
    finishRoad(json{{"resp_code", 0}, {"datas", "t1"}});
    EXPECT_EQ(view.tabSets, 1);

    // 0.1 before the settle time runs out, the call is dropped; 0.1 later, it starts a road.
    dispatch.advance(HomeDeviceRoad::kSettleSeconds - 0.1);
    road->refreshUI();
    EXPECT_EQ(tokenRequests.size(), 1u) << "just ended";
    dispatch.advance(0.1);
    road->refreshUI();
    EXPECT_EQ(tokenRequests.size(), 2u) << "a search later on runs the road again";
    finishRoad(json{{"resp_code", 0}, {"datas", "t1"}});

    // Another mouse, or the same one after it left, is never held back.
    connect("SN2");
    road->refreshUI();
    EXPECT_EQ(tokenRequests.size(), 3u);
    session.setMouseInfoItem(nullptr);
    road->refreshUI();
    connect("SN2");
    road->refreshUI();
    EXPECT_EQ(tokenRequests.size(), 4u);

    // A road that never ends holds nothing back for ever.
    dispatch.advance(HomeDeviceRoad::kRoadLimit);
    road->refreshUI();
    EXPECT_EQ(tokenRequests.size(), 5u);
    road.reset();
    EXPECT_EQ(dispatch.pendingTimers(), 0u);
}

// A maker page that asks for a device search whenever it loads: each road rebuilt every tab, the
// asking page included, which asked again.
TEST_F(HomeDeviceRoadTest, APageSearchingOnEveryLoadSettles) {
    // A token that changes on every check reloads every page after each road.
    for (bool rotate : {false, true})
        for (double loadTime : {0.4, 3.0, 10.0, 29.0}) {
            SCOPED_TRACE(testing::Message() << "rotating " << rotate << ", load " << loadTime);
            autoReply = json{{"resp_code", 0}, {"datas", "tok"}};
            rotateToken = rotate;
            tokenRequests.clear();
            view.loads = 0;
            // Every loaded page asks for refreshUI after loadTime, which is the loop that must
            // settle. In the first 300 there are at most two roads without token rotation and at
            // most six with it, then none in the next 300.
            view.onLoad = [&](const HomeTab&) {
                dispatch.after(loadTime, [&] {
                    if (road) road->refreshUI();
                });
            };
            // A distinct sn per case, with the mouse removed and refreshUI called at the end of
            // each case, so each case starts its own road.
            connect(fmt::format("SN-{}-{}", rotate, loadTime));
            road->refreshUI();
            dispatch.advance(300);
            EXPECT_LE(tokenRequests.size(), rotate ? 6u : 2u);
            const size_t roads = tokenRequests.size();
            const int loads = view.loads;
            dispatch.advance(300);
            EXPECT_EQ(tokenRequests.size(), roads) << "settled";
            EXPECT_EQ(view.loads, loads);
            session.setMouseInfoItem(nullptr);
            road->refreshUI();
        }
    view.onLoad = nullptr;

    // A user's searches some time apart still run the road each time.
    rotateToken = false;
    tokenRequests.clear();
    connect("SN-user");
    road->refreshUI();
    for (int search = 0; search < 5; ++search) {
        dispatch.advance(15);
        road->refreshUI();
    }
    dispatch.advance(15);
    EXPECT_EQ(tokenRequests.size(), 6u);
}

// keeps records, for each new tab, the index of the old tab whose page it reuses. A page is kept
// while its row id, address, encrypt parameter, mouse and token stay the same. A change of title
// alone keeps it, while a new token reloads all three.
TEST_F(HomeDeviceRoadTest, ARebuiltTabKeepsItsPageWhileRowDeviceAndTokenStay) {
    rows[0].tabId = "30AI_0";
    rows[1].tabId = "30AI_1";
    connect("SN1");
    road->refreshUI();
    finishRoad(json{{"resp_code", 0}, {"datas", "t1"}});
    const auto base = rows;
    using Keeps = std::vector<std::optional<size_t>>;
    const struct {
        const char* what;
        std::function<void()> change;
        Keeps keeps;
    } cases[] = {
        {"nothing changed", [] {}, {0, 1, 2}},
        {"moved", [&] { std::swap(rows[0], rows[1]); }, {1, 0, 2}},
        {"hidden", [&] { rows[1].hidden = 1; }, {0, std::nullopt, 2}},
        {"another address", [&] { rows[0].url = "https://chat.example/b"; }, {std::nullopt, 1, 2}},
        {"another scheme", [&] { rows[0].encryptParam = "Tovel"; }, {std::nullopt, 1, 2}},
        {"another row", [&] { rows[1].tabId = "30AI_9"; }, {0, std::nullopt, 2}},
        {"the title only", [&] { rows[0].tabCode = "renamed"; }, {0, 1, 2}},
        {"another token", [&] { session.userToken = "t2"; },
         {std::nullopt, std::nullopt, std::nullopt}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        rows = base;
        session.userToken = "t1";
        // addAiTabView rebuilds from the current rows, so it is called once on the base rows
        // first; every case then compares against the same previous set.
        road->addAiTabView();  // back to the base set
        c.change();
        road->addAiTabView();
        Keeps keeps;
        for (const auto& tab : view.tabs) keeps.push_back(tab.keeps);
        EXPECT_EQ(keeps, c.keeps);
    }

    // Another mouse of the same model gets new pages.
    session.userToken = "t1";
    rows = base;
    road->addAiTabView();
    // Same model, new sn and the same token t1 still gives keeps false on every tab.
    connect("SN2");
    road->refreshUI();
    finishRoad(json{{"resp_code", 0}, {"datas", "t1"}});
    for (const auto& tab : view.tabs) EXPECT_FALSE(tab.keeps);
}

// The session drops userToken as soon as its mouse is cleared, even before refreshUI; webToken
// follows once the road hears of it. A later mouse never inherits a token, whether or not the
// session was empty between the two mice.
TEST_F(HomeDeviceRoadTest, TheTokenLeavesWithItsDevice) {
    connect("SN1");
    road->refreshUI();
    finishRoad(json{{"resp_code", 0}, {"datas", "token-A"}});
    EXPECT_EQ(session.userToken, "token-A");
    EXPECT_EQ(road->webToken(), "token-A");

    // A re-check of the same mouse that fails keeps its token.
    untilARoadMayRunAgain();
    road->refreshUI();
    cloudWaiting.back()();
    tokenRequests.back().failure(HttpFailure{0, "refused"});
    dispatch.runPending();
    EXPECT_EQ(session.userToken, "token-A");
    EXPECT_EQ(road->webToken(), "token-A");

    // It leaves: nothing hands its token out any more.
    session.setMouseInfoItem(nullptr);
    EXPECT_EQ(session.userToken, std::nullopt) << "before the window hears of it";
    road->refreshUI();
    EXPECT_EQ(road->webToken(), std::nullopt);

    // Another mouse whose check fails is not given the first one's token; nor is one that
    // replaces the first without a gap between them.
    for (bool gap : {true, false}) {
        SCOPED_TRACE(gap);
        connect("SN-A");
        road->refreshUI();
        finishRoad(json{{"resp_code", 0}, {"datas", "token-A"}});
        if (gap) session.setMouseInfoItem(nullptr);
        connect("SN-B");
        // Connecting SN-B over SN-A clears the session token at once as well.
        EXPECT_EQ(session.userToken, std::nullopt);
        road->refreshUI();
        EXPECT_EQ(road->webToken(), std::nullopt);
        cloudWaiting.back()();
        tokenRequests.back().failure(HttpFailure{0, "refused"});
        dispatch.runPending();
        EXPECT_EQ(session.userToken, std::nullopt);
        EXPECT_EQ(road->webToken(), std::nullopt);
        session.setMouseInfoItem(nullptr);
        road->refreshUI();
    }
}

// A hidden first row is still built as a tab, marked hidden, and shown points at index 1, the
// first visible row.
TEST_F(HomeDeviceRoadTest, HiddenFirstRowStillGetsAPageAndTheFirstVisibleIsShown) {
    rows[0].hidden = 1;
    connect("SN1");
    road->refreshUI();
    finishRoad(json{{"resp_code", 0}});
    ASSERT_EQ(view.tabs.size(), 3u);
    EXPECT_TRUE(view.tabs[0].hidden);
    EXPECT_EQ(view.shown, 1u);
}

// After the device leaves, tabs() is empty and addAiTabView adds no set.
TEST_F(HomeDeviceRoadTest, TheDeviceLeavingClearsTheTabs) {
    connect("SN1");
    road->refreshUI();
    finishRoad(json{{"resp_code", 0}});
    session.setMouseInfoItem(nullptr);
    road->refreshUI();
    EXPECT_EQ(view.noDevice, 1);
    EXPECT_TRUE(road->tabs().empty());
    road->addAiTabView();
    EXPECT_EQ(view.tabSets, 1) << "no tabs without a device";
}

// A second road for the same mouse sends no second firmware check; a new sn does. The check sends
// model, and the mouse's softwareVersion as firmwareVersion.
TEST_F(HomeDeviceRoadTest, FirmwareIsCheckedOncePerDeviceAndRun) {
    connect("SN1", 1, "1.2.0", 30);
    road->refreshUI();
    finishRoad(json{{"resp_code", 0}});
    untilARoadMayRunAgain();
    road->refreshUI();
    finishRoad(json{{"resp_code", 0}});
    ASSERT_EQ(firmwareRequests.size(), 1u);
    EXPECT_EQ(firmwareRequests[0].parameters,
              (HomeDeviceRoad::Parameters{{"model", "30"}, {"firmwareVersion", "1.2.0"}}));
    connect("SN2");
    road->refreshUI();
    finishRoad(json{{"resp_code", 0}});
    EXPECT_EQ(firmwareRequests.size(), 2u);
}

// Dotted parts compare as numbers, so 1.10 beats 1.9, and a number version counts like its text.
// 1.2 is not newer than 1.2.0, while 2.0.1 is newer than 2.0. An empty device version loses to 1.
// An offer without a version, or one that is not an object, never opens.
TEST_F(HomeDeviceRoadTest, OffersOpenTheUpdateWindowOnlyWhenNewer) {
    const struct {
        const char* device;
        json version;
        bool opens;
    } cases[] = {
        {"9", "12", true},      {"9", 12, true},        {"1.9", "1.10", true},
        {"1.10", "1.9", false}, {"1.2.0", "1.2", false}, {"2.0", "2.0.1", true},
        {"", "1", true},        {"3", nullptr, false},
    };
    for (const auto& c : cases) {
        json offer{{"url", "https://fw.example/a.bin"}};
        if (!c.version.is_null()) offer["version"] = c.version;
        EXPECT_EQ(HomeDeviceRoad::offerIsNewer(offer, std::string(c.device)), c.opens)
            << c.device << " vs " << c.version.dump();
    }
    EXPECT_FALSE(HomeDeviceRoad::offerIsNewer(json("text"), "1"));
}

// A successful check with an offer newer than 9 opens the update window and keeps the offer. Later
// checks with no offer, or a failure, still open it with the kept offer, making three windows. A
// different mouse gets none.
TEST_F(HomeDeviceRoadTest, FirmwareOfferRoad) {
    connect("SN1", 1, "9");
    // Before any check there is no offer, so asking for the upgrade view opens nothing.
    road->openUpgradeFirmwareView();
    EXPECT_TRUE(view.updateWindows.empty()) << "before any check";

    road->checkUpdate();
    firmwareRequests.back().success(
        json{{"resp_code", 0}, {"datas", {{"url", "https://fw/x.bin"}, {"version", "12"}}}});
    ASSERT_EQ(view.updateWindows.size(), 1u);
    EXPECT_EQ(view.updateWindows[0]["version"], "12");

    // No offer this time, or a failed check: the held offer still counts.
    road->checkUpdate();
    firmwareRequests.back().success(json{{"resp_code", 0}, {"datas", "已是最新"}});
    road->checkUpdate();
    firmwareRequests.back().failure(HttpFailure{500, "server"});
    EXPECT_EQ(view.updateWindows.size(), 3u);

    // Another mouse is not offered the first one's firmware.
    connect("SN2", 1, "9");
    road->openUpgradeFirmwareView();
    EXPECT_EQ(view.updateWindows.size(), 3u);
}

// A non-empty title image is shown for any model and drawn wide only for model 1116; a missing or
// empty image shows no logo and is never wide.
TEST_F(HomeDeviceRoadTest, LogoRules) {
    const struct {
        std::optional<std::string> image;
        int64_t model;
        bool shown, wide;
    } cases[] = {
        {"iVBORw0KGgo=", 1116, true, true},
        {"iVBORw0KGgo=", 30, true, false},
        {std::nullopt, 1116, false, false},
        {"", 1116, false, false},
    };
    int n = 0;
    for (const auto& c : cases) {
        titleImage = c.image;
        // Each case uses a new sn so refreshUI starts a road and applies the logo without any
        // replies.
        connect("SN" + std::to_string(++n), 1, "9", c.model);
        road->refreshUI();
        EXPECT_EQ(view.logo.has_value(), c.shown) << c.model;
        EXPECT_EQ(view.wideLogo, c.wide) << c.model;
    }
}

// Callbacks copied out before the road is destroyed are run afterwards; they must neither build
// tabs nor store the token.
TEST_F(HomeDeviceRoadTest, RepliesAfterTheRoadIsGoneAreDropped) {
    connect("SN1");
    road->refreshUI();
    auto cloud = cloudWaiting.back();
    auto token = tokenRequests.back();
    road.reset();
    cloud();
    token.success(json{{"resp_code", 0}, {"datas", "late"}});
    dispatch.runPending();
    EXPECT_EQ(view.tabSets, 0);
    EXPECT_NE(session.userToken, "late");
}

// loggedReply puts <redacted> in place of datas and keeps the other fields in compact JSON. A
// reply that is not an object is printed as plain JSON.
TEST(HomeDeviceRoadLogTest, LoggedReplyLeavesTheTokenOut) {
    const std::string logged =
        HomeDeviceRoad::loggedReply(json{{"resp_code", 0}, {"resp_msg", "ok"}, {"datas", "tok"}});
    EXPECT_EQ(logged.find("tok"), std::string::npos);
    EXPECT_NE(logged.find("\"resp_msg\":\"ok\""), std::string::npos);
    EXPECT_NE(logged.find("<redacted>"), std::string::npos);
    EXPECT_EQ(HomeDeviceRoad::loggedReply(json::array({1})), "[1]");
}

}  // namespace
}  // namespace mivora::test

/*
 * Tests AppDelegate's launch by giving it a Steps table whose hooks each record a name in steps,
 * with every delayed answer run on ManualDispatch's virtual clock. The fixture's fields steer the
 * hooks: whether Bluetooth is granted, whether the language request fails, how long the host race
 * takes, what the settings check reports and what the language reply holds. Each test calls
 * applicationDidFinishLaunching and then advances the clock, checking the order of the steps, when
 * the Bluetooth and USB links are made and that they are made once, that a destroyed delegate
 * fires nothing, and how unreadable settings are handled. Two static helpers, the language-reply
 * parser and the reachability labels, are tested on their own.
 */
#include <gtest/gtest.h>

#include "app/AppDelegate.h"
#include "core/NotificationCenter.h"
#include "fakes/ManualDispatch.h"

namespace mivora::test {
namespace {

// Every step records its name; the host race and the language request answer later, in
// virtual time, as the network would.
struct LaunchFixture : testing::Test {
    // Delayed hooks schedule their answers here; nothing scheduled runs until a test calls
    // advance.
    ManualDispatch dispatch;
    std::vector<std::string> steps;
    // Returned by bleAuthorize; with the default false the launch opens the permission page, as
    // the first test's expected list shows.
    bool bleGranted = false;
    bool languageRequestFails = false;
    // Delay in virtual seconds before getIpAddress calls its done callback.
    double raceSeconds = 1;
    // nullopt means the settings were read; a message means they could not be read.
    std::optional<std::string> unreadSettings;
    // Code 0 with empty datas, which the delegate turns into an empty list, recorded as "language
    // list []".
    nlohmann::json languageReply = {{"resp_code", 0}, {"datas", nlohmann::json::array()}};
    // Kept so a test can report a network status change after the launch.
    std::function<void(int64_t)> reachabilityCallback;

    AppDelegate::Steps recording() {
        AppDelegate::Steps s;
        // Each call makes a closure holding its own copy of the name, which it appends whenever
        // the delegate runs it.
        auto rec = [this](std::string name) { return [this, name] { steps.push_back(name); }; };
        s.checkAndClearCacheIfNeeded = rec("version check");
        s.redirectNSlogToDocumentFolder = rec("log file");
        s.bleAuthorize = [this] {
            steps.push_back("bluetooth check");
            return bleGranted;
        };
        s.openAuthWebView = rec("permission page");
        s.requestSpeechRecognitionAuthorization = rec("speech request");
        s.requestMicrophoneAuthorization = rec("microphone request");
        s.startEventMonitoring = rec("hot-key tap");
        s.startReachability = [this](std::function<void(int64_t)> changed) {
            steps.push_back("reachability");
            reachabilityCallback = std::move(changed);
        };
        s.setNetStatus = [this](int64_t status) {
            steps.push_back("net status " + std::to_string(status));
        };
        s.makeHomeWindow = [this] {
            steps.push_back("home window");
            return nullptr;
        };
        s.getAllDeviceConfigDatas = rec("device profiles");
        s.getBaiduOcrToken = rec("OCR token");
        s.getIpAddress = [this](std::function<void()> done) {
            steps.push_back("host race");
            dispatch.after(raceSeconds, done);
        };
        // Answers one virtual second after the request, by failing or by passing languageReply, as
        // languageRequestFails decides.
        s.getAppUILanguse = [this](auto success, auto failure) {
            steps.push_back("language request");
            dispatch.after(1, [this, success, failure] {
                if (languageRequestFails)
                    failure();
                else
                    success(languageReply);
            });
        };
        s.setUiLanguageList = [this](const nlohmann::json& list) {
            steps.push_back("language list " + list.dump());
        };
        s.makeBluetoothLink = rec("Bluetooth LE link");
        s.makeUsbLink = rec("USB link");
        s.addStatusItem = [this](AppDelegate&) { steps.push_back("menu-bar item"); };
        // Always off, so a launch with readable settings records "login item off".
        s.bootUpSwitch = [] { return false; };
        s.setLoginItemEnabled = [this](bool on) {
            steps.push_back(std::string("login item ") + (on ? "on" : "off"));
        };
        s.unreadSettings = [this] {
            steps.push_back("settings check");
            return unreadSettings;
        };
        s.showToast = [this](const std::string& key, int64_t seconds) {
            steps.push_back("toast " + key + " " + std::to_string(seconds));
        };
        s.activateApplication = rec("activate");
        s.terminate = rec("terminate");
        return s;
    }
};

TEST_F(LaunchFixture, StepsRunInOrderAndTheLinksComeLast) {
    AppDelegate delegate(recording());
    delegate.applicationDidFinishLaunching();
    const std::vector<std::string> launch = {
        "version check",  "log file",       "settings check",     "bluetooth check",
        "permission page", "speech request", "microphone request", "hot-key tap",
        "reachability",   "home window",    "device profiles",    "OCR token",
        "host race",      "menu-bar item",  "settings check",     "login item off",
    };
    // At t=0 the race has not ended, so neither the language request nor any link has started yet.
    EXPECT_EQ(steps, launch) << "no link before the language request has ended";
    // The race's done fires at t=1 and starts the language request.
    dispatch.advance(1);
    EXPECT_EQ(steps.back(), "language request");
    // At t=2 the reply arrives: the list is set first and then the links are made, Bluetooth LE
    // before USB.
    dispatch.advance(1);
    const std::vector<std::string> tail(steps.end() - 3, steps.end());
    EXPECT_EQ(tail,
              (std::vector<std::string>{"language list []", "Bluetooth LE link", "USB link"}));
    const size_t count = steps.size();
    // Running past the deadline counted from the race start must not make the links a second time.
    dispatch.advance(AppDelegate::kLinksAfterRaceStart);
    EXPECT_EQ(steps.size(), count) << "the links are made once";

    // The stored callback reaches setNetStatus with the status it is given.
    reachabilityCallback(1);
    EXPECT_EQ(steps.back(), "net status 1");
    NotificationCenter::defaultCenter().post("OpenAppNotification");
    EXPECT_EQ(steps.back(), "activate");
}

// Runs once with a failing request and once with a refused reply, whose string code "1" the parser
// rejects, so no list is set in either run.
TEST_F(LaunchFixture, FailedOrRefusedLanguageRequestStillMakesTheLinksOnce) {
    bleGranted = true;
    for (bool fails : {true, false}) {
        steps.clear();
        languageRequestFails = fails;
        languageReply = {{"resp_code", "1"}};
        AppDelegate delegate(recording());
        delegate.applicationDidFinishLaunching();
        // With Bluetooth granted the permission page is not opened.
        EXPECT_EQ(std::count(steps.begin(), steps.end(), "permission page"), 0);
        // Ten seconds covers the race, the reply and the links' deadline.
        dispatch.advance(10);
        const std::vector<std::string> tail(steps.end() - 3, steps.end());
        EXPECT_EQ(tail,
                  (std::vector<std::string>{"language request", "Bluetooth LE link", "USB link"}))
            << (fails ? "failure" : "refusal") << ": the list stays as it was";
    }
}

// A cloud API that accepts connections and never answers holds the race for 30 s and the
// language request for 30 s more: the links must not wait for them.
TEST_F(LaunchFixture, LinksComeThreeSecondsAfterTheRaceStartedWhenTheCloudIsSlow) {
    // The links come at the earlier of the race plus language times and three seconds after the
    // race starts, so 30+30 gives 3, 1+30 gives 3, 1+1.5 gives 2.5, and 2+1 reaches both at 3.
    const struct {
        const char* name;
        double race;      // seconds until the race ends
        double language;  // seconds after that until the language request ends
        double links;     // when the links are made
    } cases[] = {
        {"race hangs", 30, 30, 3},
        {"race ends, the language request hangs", 1, 30, 3},
        {"language request ends first", 1, 1.5, 2.5},
        {"both end together with the time limit", 2, 1, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        steps.clear();
        raceSeconds = c.race;
        auto s = recording();
        // Replaced per case so the reply comes after the case's own delay and never fails.
        s.getAppUILanguse = [this, c](auto success, auto) {
            steps.push_back("language request");
            dispatch.after(c.language, [this, success] { success(languageReply); });
        };
        {
            AppDelegate delegate(std::move(s));
            delegate.applicationDidFinishLaunching();
            // Just before the expected time there must be no link; a hundredth of a second later
            // both exist, USB right after Bluetooth LE.
            dispatch.advance(c.links - 0.01);
            EXPECT_EQ(std::count(steps.begin(), steps.end(), "Bluetooth LE link"), 0);
            dispatch.advance(0.01);
            const auto ble = std::find(steps.begin(), steps.end(), "Bluetooth LE link");
            ASSERT_NE(ble, steps.end());
            EXPECT_EQ(std::next(ble), std::find(steps.begin(), steps.end(), "USB link"));
            // Runs past every pending timer: a late reply still sets the list but does not make
            // the links again.
            dispatch.advance(c.race + c.language + 1);
            EXPECT_EQ(std::count(steps.begin(), steps.end(), "Bluetooth LE link"), 1);
            EXPECT_EQ(std::count(steps.begin(), steps.end(), "USB link"), 1);
            EXPECT_EQ(std::count(steps.begin(), steps.end(), "language list []"), 1)
                << "the late reply still fills the list";
        }
    }
}

TEST_F(LaunchFixture, DestroyedDelegateLeavesNoTimerBehind) {
    // A 30 s race keeps the language request from starting, so only the delegate's own deadline
    // timer could make the links.
    raceSeconds = 30;
    {
        AppDelegate delegate(recording());
        delegate.applicationDidFinishLaunching();
    }
    const size_t count = steps.size();
    dispatch.advance(AppDelegate::kLinksAfterRaceStart);
    EXPECT_EQ(steps.size(), count) << "no link from a delegate that is gone";
}

// A settings file that exists but cannot be read: the launch says so in its log file and in a
// toast, and leaves the autostart entry alone; a change on the settings page still acts.
TEST_F(LaunchFixture, UnreadSettingsAreLoggedToldAndLeaveTheLoginItemAlone) {
    // Runs with and without an unreadable settings file so that both branches are checked against
    // each other.
    for (bool unread : {true, false}) {
        SCOPED_TRACE(unread ? "unread" : "read");
        steps.clear();
        unreadSettings = unread ? std::optional<std::string>("settings file /x/mivora.json "
                                                             "cannot be read (Permission denied)")
                                : std::nullopt;
        AppDelegate delegate(recording());
        // Captures stdout around the launch, since the unread message is expected to be printed
        // there.
        testing::internal::CaptureStdout();
        delegate.applicationDidFinishLaunching();
        const std::string logged = testing::internal::GetCapturedStdout();
        EXPECT_EQ(logged.find("/x/mivora.json cannot be read (Permission denied)") !=
                      std::string::npos,
                  unread)
            << logged;
        // After the redirection, so the line reaches the launch's log file.
        ASSERT_GE(steps.size(), 3u);
        EXPECT_EQ(steps[1], "log file");
        EXPECT_EQ(steps[2], "settings check");
        // The toast the delegate shows for unread settings, with its two-second duration.
        const std::string toast = std::string("toast ") + AppDelegate::kSettingsUnreadToast + " 2";
        EXPECT_EQ(std::count(steps.begin(), steps.end(), toast), unread ? 1 : 0);
        auto at = [this](const std::string& step) {
            return std::find(steps.begin(), steps.end(), step) - steps.begin();
        };
        if (unread) {
            // The toast must come after the home window exists.
            EXPECT_LT(at("home window"), at(toast)) << "over the window";
        }
        // With unread settings the launch never calls setLoginItemEnabled.
        EXPECT_EQ(std::count(steps.begin(), steps.end(), "login item off"), unread ? 0 : 1);
        dispatch.advance(10);
        // A later change from the settings page still reaches setLoginItemEnabled, passing
        // bootUpSwitch's false.
        delegate.setttingBootUpAction();  // the settings page changed the switch
        EXPECT_EQ(steps.back(), "login item off");
    }
}

// Entries without a languageCode, and entries that are not objects, are dropped. langName takes
// languageName and falls back to languageCn, and an entry with a code but no name is dropped too.
// resp_code is accepted as the number 0 or a string that reads as zero even with spaces around it,
// while "0abc", 1, -1e300, a missing code or a reply that is not an object give nullopt. A good
// code with no datas gives an empty list.
TEST(AppDelegate, LanguageListFromTheReply) {
    using nlohmann::json;
    const struct {
        json reply;
        std::optional<json> list;
    } cases[] = {
        {{{"resp_code", 0},
          {"datas",
           {{{"languageCode", "en"}, {"languageName", "English"}, {"languageCn", "英语"}},
            {{"languageCode", "zh"}, {"languageCn", "中文"}},
            {{"languageCode", "xx"}},
            {{"languageName", "no code"}},
            "not an object"}}},
         json{{{"lang", "en"}, {"langName", "English"}}, {{"lang", "zh"}, {"langName", "中文"}}}},
        {{{"resp_code", "0"}, {"datas", json::array()}}, json::array()},
        {{{"resp_code", "0"}}, json::array()},
        {{{"resp_code", 1}, {"datas", json::array()}}, std::nullopt},
        {{{"resp_code", " 00 "}}, json::array()},
        {{{"resp_code", "0abc"}}, std::nullopt},
        {{{"resp_code", -1e300}}, std::nullopt},
        {{{"datas", json::array()}}, std::nullopt},
        {json::array(), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AppDelegate::uiLanguageList(c.reply), c.list) << c.reply.dump();
}

// Codes outside 0 to 2 get the same label as -1.
TEST(AppDelegate, ReachabilityLabels) {
    const std::pair<int64_t, std::string> cases[] = {
        {-1, "未知网络"}, {0, "没有网络(断网)"}, {1, "手机自带网络"}, {2, "WIFI"}, {7, "未知网络"}};
    for (const auto& [status, label] : cases)
        EXPECT_EQ(AppDelegate::reachabilityLabel(status), label);
}

}  // namespace
}  // namespace mivora::test

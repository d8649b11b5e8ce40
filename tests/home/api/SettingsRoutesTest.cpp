/*
 * Tests for the settings routes of the home API, run against test::ApiWorld. Each request goes
 * through world.ask, and the fixture's data helper checks the reply before returning its payload.
 * Each test then reads the world's fakes to see what the route changed: the language store, the
 * notification center, the toast, the permission probe, the mail list, the workspace, the file
 * dialog and the website data. Several routes are checked in one test because later requests must
 * keep what earlier ones set.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/services/HXAuthorizeManager.h"
#include "core/storage/Paths.h"
#include "home/api/ApiWorld.h"

namespace mivora {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

class SettingsRoutesTest : public ::testing::Test {
  protected:
    // Fails the test, naming the request, unless the reply's code is 0, and returns only the
    // "data" part. A test keeps running after a failed code, because EXPECT_EQ does not stop it.
    json data(const std::string& request) {
        const json reply = world.ask(request);
        EXPECT_EQ(reply["code"], 0) << request;
        return reply["data"];
    }
    // gtest builds a new fixture for each test, so each test starts from a fresh world.
    test::ApiWorld world;
};

TEST_F(SettingsRoutesTest, ApplicationSettingsChangeOnlyWhatIsGiven) {
    int refreshes = 0;
    // Counts language refreshes. Only the first request carries lang, so the count must stay at 1
    // for every request after it.
    auto token = world.center.addObserver("RefreshLanguageNotification", [&] { ++refreshes; });
    // lang and autoStart in one request: the language is stored and refreshed, and the start
    // switch is turned on and applied once.
    EXPECT_EQ(data("app/setAppSetting?lang=de&autoStart=true"), "");
    EXPECT_EQ(refreshes, 1);
    EXPECT_TRUE(world.router.isLangRefresh());
    EXPECT_EQ(world.language.uiLanguageCode(), "de");
    EXPECT_TRUE(world.language.bootUpSwitch());
    EXPECT_EQ(world.bootUps, 1);

    // applied is the running total of times the start switch has been applied, not a count for one
    // request.
    struct Row {
        const char* value;
        bool on;
        int applied;
    };
    // Only "true" and "false" change the switch and apply it.
    for (const Row& row :
         {Row{"false", false, 2}, Row{"yes", false, 2}, Row{"1", false, 2}, Row{"true", true, 3}}) {
        // Trace: "false" turns the switch off and brings the total to 2. "yes" and "1" leave it
        // off at 2. "true" turns it on and brings the total to 3.
        SCOPED_TRACE(row.value);
        data(std::string("app/setAppSetting?autoStart=") + row.value);
        EXPECT_EQ(world.language.bootUpSwitch(), row.on);
        EXPECT_EQ(world.bootUps, row.applied);
    }
    EXPECT_EQ(refreshes, 1);

    // The cache is cleared on the key's presence alone.
    for (const char* pair : {"cleanCache=", "cleanCache=0", "cleanCache=true"})
        data(std::string("app/setAppSetting?") + pair);
    // One removal per request, even for the empty value and "0".
    EXPECT_EQ(world.websiteData.removals, 3);

    // Only areaFlag is given, so the read-back must still hold de and the start switch left on by
    // the last row.
    data("app/setAppSetting?areaFlag=2");
    const json settings = data("app/appSetting");
    EXPECT_EQ(settings["areaFlag"], 2);
    EXPECT_EQ(settings["isAutoStart"], true);
    EXPECT_EQ(settings["language"], "de");
    EXPECT_EQ(settings["version"], "1.2.0 (35)");
    EXPECT_EQ(settings["isHiddenUpdate"], true);
    EXPECT_EQ(settings["isHiddenLogs"], 0);
    EXPECT_EQ(settings["cachePath"], Paths::documents().string());
    // The reply has eight keys, one of them not checked by value, so any key added or dropped
    // fails here.
    EXPECT_EQ(settings.size(), 8u);
}

TEST_F(SettingsRoutesTest, LanguageListsAndTheDictationLanguage) {
    // from sets the dictation language as a side effect, and type asr answers with list 2.
    const json asr = data("app/langList?type=asr&from=en_us");
    EXPECT_EQ(world.language.audioLanguage(), "en_us");
    EXPECT_EQ(asr, world.language.getLanguageDicListWith(2).value());
    EXPECT_FALSE(asr.empty());
    EXPECT_EQ(data("app/langList?type=trans&x=1"),
              world.language.getLanguageDicListWith(3).value());
    // The unknown key x is ignored, and a request with no type gives an empty array or an empty
    // string.
    const json none = data("app/langList?x=1");
    EXPECT_TRUE(none == json::array() || none == "") << none;
    EXPECT_EQ(data("app/baiduOcrList"), world.language.getLanguageDicListWith(4).value());
}

TEST_F(SettingsRoutesTest, EngineListsComeFromServiceSettings) {
    // Service settings override the built-in values: the Google URL becomes the second engine and
    // the Bing host becomes the fourth host entry.
    world.services.set("searchUrlGoogle", "https://g.test/?q=");
    world.services.set("searchHostBing", "b.test");
    const json engines = data("app/searchEngineList");
    ASSERT_EQ(engines.size(), 4u);
    EXPECT_EQ(engines[1]["url"], "https://g.test/?q=");
    EXPECT_EQ(engines[3]["name"], "Yandex");
    const json hosts = data("app/mkeySearchEngineList");
    ASSERT_EQ(hosts.size(), 4u);
    EXPECT_EQ(hosts[3]["url"], "b.test");
    EXPECT_EQ(hosts[0]["url"], "www.baidu.com");

    const json modes = data("app/outputMode");
    ASSERT_EQ(modes.size(), 2u);
    // The output mode values are strings, not numbers.
    EXPECT_EQ(modes[0]["value"], "0");
    EXPECT_EQ(modes[1]["value"], "1");
}

TEST_F(SettingsRoutesTest, PermissionStatesAndPanes) {
    // A denied microphone and no screen access turn false; every other flag stays true.
    world.probe.microphone = PermissionProbe::kDenied;
    world.probe.screen = false;
    EXPECT_EQ(data("app/systemAuthority"), (json{{"isOpenBle", true},
                                                 {"isOpenMic", false},
                                                 {"isOpenSpe", true},
                                                 {"isOpenAcc", true},
                                                 {"isOpenSen", false},
                                                 {"desc", ""}}));

    struct Row {
        const char* query;
        std::vector<int64_t> opened;
    };
    // The rows show at most one pane opened per request, and the value is never read. In the first
    // row isOpenSen=0 opens pane 4 while isOpenMic is skipped, an empty isOpenMic still opens pane
    // 1, and isOpenBle opens nothing, so the third row opens only pane 2.
    for (const Row& row : {Row{"isOpenSen=0&isOpenMic=1", {4}}, Row{"isOpenMic=", {1}},
                           Row{"isOpenBle=1&isOpenSpe=1", {2}}, Row{"other=1", {}}}) {
        SCOPED_TRACE(row.query);
        world.probe.opened.clear();
        data(std::string("app/setSystemAuthority?") + row.query);
        EXPECT_EQ(world.probe.opened, row.opened);
    }
    EXPECT_EQ(world.toast.text(), "") << "every pane opened";

    // No settings page on this desktop: a toast in the interface language says so, and the
    // permission page the button sits on is left as it is.
    int permissionPages = 0;
    // The opener is static and shared across tests, so it is reset to nullptr at the end.
    HXAuthorizeManager::setPermissionPageOpener([&] { ++permissionPages; });
    // Without a settings page, the route still records the pane but shows a toast in the current
    // interface language, and it never opens the permission page.
    world.probe.hasSettings = false;
    data("app/setSystemAuthority?isOpenAcc=1");
    EXPECT_EQ(world.toast.text(), "This desktop has no settings page for accessibility");
    world.language.setUiLanguageCode("de");
    data("app/setSystemAuthority?isOpenSen=1");
    EXPECT_EQ(world.toast.text(),
              "Dieser Desktop hat keine Einstellungsseite für die Bildschirmaufnahme");
    EXPECT_EQ(world.probe.opened.back(), 4);
    EXPECT_EQ(permissionPages, 0);
    HXAuthorizeManager::setPermissionPageOpener(nullptr);
}

TEST_F(SettingsRoutesTest, TheMailAttachesTheLogUnlessToldExactlyFalse) {
    // Fields arrive percent-encoded and are stored decoded. withLog is false only for the exact
    // text "false"; a missing value or "no" keeps the log.
    data("app/sendEmail?contact=me%40a.test&content=a%3Db%26c&phoneNum=123");
    data("app/sendEmail?contact=c&content=t&phoneNum=1&withLog=false");
    data("app/sendEmail?contact=c&content=t&phoneNum=1&withLog=no");
    ASSERT_EQ(world.mails.size(), 3u);
    EXPECT_EQ(world.mails[0].contact, "me@a.test");
    EXPECT_EQ(world.mails[0].text, "a=b&c");
    EXPECT_EQ(world.mails[0].phoneNum, "123");
    EXPECT_TRUE(world.mails[0].withLog);
    EXPECT_FALSE(world.mails[1].withLog);
    EXPECT_TRUE(world.mails[2].withLog);
}

TEST_F(SettingsRoutesTest, SystemSettingsOpenTheFirstSettingsApplicationFound) {
    data("app/openMouseSettings");
    EXPECT_EQ(world.workspace.opened,
              std::vector<std::string>{"app:" + ApplicationManager::settingsApplications()[0]});
    EXPECT_EQ(world.toast.text(), "");
    world.workspace.opened.clear();
    // When the workspace refuses every launch, each settings application is tried once in turn,
    // and a toast follows.
    world.workspace.answer = false;
    data("app/openMouseSettings");
    EXPECT_EQ(world.workspace.opened.size(), ApplicationManager::settingsApplications().size());
    EXPECT_EQ(world.toast.text(), "Could not open the system mouse settings");
}

TEST_F(SettingsRoutesTest, TheLogIsSavedWhereTheUserChose) {
    // No log file: nothing to offer, and the user is told.
    EXPECT_EQ(data("app/exportLogs"), "");
    EXPECT_TRUE(world.dialog.shown.empty());
    EXPECT_EQ(world.toast.text(), "The file could not be saved");

    const fs::path log = world.home.root() / "PENDRA-1.log";
    std::ofstream(log) << "line 1\nline 2\n";
    world.session.logFilepath = log.string();
    const fs::path out = world.home.root() / "out";
    fs::create_directories(out);
    struct Row {
        const char* chosen;  // nullptr: cancelled
        const char* written;
    };
    // Trace: "exported" becomes exported.log. "kept.LOG" keeps its own case. A second "exported"
    // finds exported.log present and writes "exported (2).log".
    const Row rows[] = {
        {"exported", "exported.log"},    // the panel does not add the type
        {"kept.LOG", "kept.LOG"},        // a name with the type in any case stays
        {"exported", "exported (2).log"},  // never over a file the panel did not ask about
        {nullptr, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.chosen ? row.chosen : "cancel");
        world.dialog.shown.clear();
        // The route replies while the save panel is still pending; the file is written only once
        // answerPending runs.
        EXPECT_EQ(data("app/exportLogs"), "");  // answered before the panel is
        ASSERT_EQ(world.dialog.shown.size(), 1u);
        const auto& options = world.dialog.shown[0].options;
        EXPECT_TRUE(world.dialog.shown[0].save);
        EXPECT_EQ(options.suggestedName, "PENDRA-1.log");
        ASSERT_EQ(options.filters.size(), 1u);
        EXPECT_EQ(options.filters[0].extensions, std::vector<std::string>{"log"});
        // Counts the files before answering, so the cancel row can show that nothing was written.
        const size_t before = std::distance(fs::directory_iterator(out), {});
        ASSERT_TRUE(world.dialog.answerPending(
            row.chosen ? std::vector<std::string>{(out / row.chosen).string()}
                       : std::vector<std::string>{}));
        if (!row.chosen) {
            EXPECT_EQ(std::distance(fs::directory_iterator(out), {}), before);
            continue;
        }
        // Reads in binary so the copy must match the log byte for byte.
        std::ifstream in(out / row.written, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "line 1\nline 2\n");
    }
}

TEST_F(SettingsRoutesTest, QrCodeAndUserArea) {
    // The QR code is the profile's Base64 image string wrapped in an object.
    EXPECT_EQ(data("app/qrCode"), (json{{"qrCode", world.profile.getServiceImageBase64Str()}}));
    EXPECT_EQ(data("app/userArea"), (json{"111", "222"}));
}

}  // namespace
}  // namespace mivora

/*
 * Checks AppPressEventHost, the application's side of the shared press-event logic. It reads each
 * key's stored function, the open URL and the search engine from MKeyManager, the device model and
 * network status from the session, and screen permission from the probe. It acts by posting key
 * texts to the fake KeySynth or by opening items through the fake Workspace. The fixture points
 * the shared Dispatch, KeySynth and Workspace at its own fakes, and when a test ends it unsets
 * them, empties the three service-setting keys and drops the shared mouse item, so no test sees
 * another's state. The last test runs the whole road from the shared parser through the shared
 * dispatcher to this host.
 */
#include "core/storage/ServiceSettings.h"
#include "device/ConnectionDataManager.h"
#include "fakes/FakeKeySynth.h"
#include "fakes/FakePermissionProbe.h"
#include "fakes/FakeWorkspace.h"
#include "fakes/ManualDispatch.h"
#include "platform/KeyNames.h"
#include "profiles/MKeyManager.h"
#include "profiles/ProfileFixture.h"
#include "app/AppPressEventHost.h"
#include "profiles/keys/PressEventManager.h"

namespace mivora {
namespace {

using Setting = PressEventHost::KeySetting;
using Strings = std::vector<std::string>;

// The application's host over its own session record, key settings and profile store, with the
// desktop's ports faked.
class AppHost : public test::ProfileFixture {
  protected:
    AppHost() {
        Dispatch::setShared(&dispatch);
        KeySynth::setShared(&synth);
        Workspace::setShared(&workspace);
    }
    // Resets the service settings to empty and drops the shared mouse item because both outlive
    // the fixture. The shared ports are unset here, before the member fakes they point at are
    // destroyed.
    ~AppHost() override {
        for (const char* k : {AppPressEventHost::kEngineHomeKey, AppPressEventHost::kGoogleHomeKey,
                              AppPressEventHost::kCompanionKey})
            ServiceSettings::shared().set(k, "");
        HXUserInfoData::sharedHXUserInfoData().setMouseInfoItem(nullptr);
        Workspace::setShared(nullptr);
        KeySynth::setShared(nullptr);
        Dispatch::setShared(nullptr);
    }

    test::ManualDispatch dispatch;
    test::FakeKeySynth synth;
    test::FakeWorkspace workspace;
    test::FakePermissionProbe permissions;
    MKeyManager keys{defaults, store, "engine.test"};
    AppPressEventHost host{session, keys, store};
};

TEST_F(AppHost, EveryKeySettingReadsItsOwnStoredFunction) {
    const struct {
        Setting setting;
        void (MKeyManager::*set)(int32_t);
    } rows[] = {
        {Setting::voiceKeyShort, &MKeyManager::setVoiceKeyShort},
        {Setting::voiceKeyLong, &MKeyManager::setVoiceKeyLong},
        {Setting::aiKeyShort, &MKeyManager::setAiKeyShort},
        {Setting::aiKeyLong, &MKeyManager::setAiKeyLong},
        {Setting::trKeyShort, &MKeyManager::setTrKeyShort},
        {Setting::trKeyLong, &MKeyManager::setTrKeyLong},
        {Setting::mKeyShort, &MKeyManager::setMKeyShort},
        {Setting::mKeyLong, &MKeyManager::setMKeyLong},
    };
    // Codes 7 to 14, one per row, so a setting that read another setting's stored value would show
    // a wrong number.
    int32_t code = 7;
    for (const auto& row : rows) (keys.*row.set)(code++);
    code = 7;
    for (const auto& row : rows) EXPECT_EQ(host.keyFunction(row.setting), code++);

    keys.setOpenUrl("example.org/docs");
    keys.setMKey_searchEngine("search.example");
    EXPECT_EQ(host.openUrl(), "example.org/docs");
    EXPECT_EQ(host.mKeySearchEngine(), "search.example");
}

TEST_F(AppHost, ModelNetworkAndPermissionComeFromTheSessionAndTheProbe) {
    EXPECT_EQ(host.deviceNum(), 0);  // no device: an empty record
    setModel(2287);
    EXPECT_EQ(host.deviceNum(), 2287);

    // Only a status of 0 counts as unreachable: -1, 1 and 2 all report the network as reachable.
    const std::pair<int64_t, bool> statuses[] = {{-1, true}, {0, false}, {1, true}, {2, true}};
    for (const auto& [status, reachable] : statuses) {
        session.netStatus = status;
        EXPECT_EQ(host.networkReachable(), reachable) << status;
    }

    EXPECT_TRUE(host.screenRecordingAllowed());
    permissions.screen = false;
    EXPECT_FALSE(host.screenRecordingAllowed());
}

TEST_F(AppHost, ShortcutsGoThroughTheActionLayer) {
    workspace.front = Workspace::FrontApplication{"Files", "files", {"FileManager"}};
    // Enter posts whatever text the fake gives for the Return key. showDesktop and lockScreen post
    // no keys; instead they open "desktop" and "lock" in the workspace, which is checked after the
    // loop.
    const std::pair<PressEventHost::Shortcut, Strings> rows[] = {
        {PressEventHost::Shortcut::enter, {test::FakeKeySynth::keyText(keys::kReturn)}},
        {PressEventHost::Shortcut::back, {"alt+0xff52"}},
        {PressEventHost::Shortcut::windowSwitcher, {"alt+0xff09"}},
        {PressEventHost::Shortcut::shiftOptionZX, {"alt+shift+0x7a,0x78 pause 1"}},
        {PressEventHost::Shortcut::showDesktop, {}},
        {PressEventHost::Shortcut::lockScreen, {}},
    };
    for (const auto& [shortcut, presses] : rows) {
        // Cleared per row so each expectation sees only the presses of its own shortcut.
        synth.presses.clear();
        host.post(shortcut);
        EXPECT_EQ(synth.presses, presses) << static_cast<int>(shortcut);
    }
    EXPECT_EQ(workspace.opened, (Strings{"desktop", "lock"}));
}

TEST_F(AppHost, ApplicationsAndHomePagesOpenOnlyWhenThereIsSomethingToOpen) {
    using App = PressEventHost::Application;
    // Nothing installed and nothing configured: nothing opens.
    host.openApplication(App::calculator);
    host.openApplication(App::terminal);
    host.openApplication(App::companion);
    host.openSearchHome(false);
    host.openSearchHome(true);
    EXPECT_TRUE(workspace.opened.empty());

    // The calculator and terminal are found by category, not by name, and the editor has neither
    // category, so it is never opened. The terminal entry has an empty path, so it opens by its
    // id, while the calculator opens by its path.
    workspace.apps = {
        {"editor.desktop", "Editor", "/usr/share/applications/editor.desktop", {"TextEditor"}},
        {"calc.desktop", "Calc", "/usr/share/applications/calc.desktop", {"Utility", "Calculator"}},
        {"term.desktop", "Term", "", {"System", "TerminalEmulator"}},
    };
    auto& settings = ServiceSettings::shared();
    settings.set(AppPressEventHost::kCompanionKey, "/opt/companion/bin/companion");
    settings.set(AppPressEventHost::kEngineHomeKey, "https://engine.example/");
    settings.set(AppPressEventHost::kGoogleHomeKey, "https://other.example/");
    host.openApplication(App::calculator);
    host.openApplication(App::terminal);
    host.openApplication(App::companion);
    // false opens the engine home setting and true the other home setting, in the order they are
    // called.
    host.openSearchHome(false);
    host.openSearchHome(true);
    EXPECT_EQ(workspace.opened,
              (Strings{"app:/usr/share/applications/calc.desktop", "app:term.desktop",
                       "app:/opt/companion/bin/companion", "url:https://engine.example/",
                       "url:https://other.example/"}));
}

// The running application's road: a key report handed to the shared parser reaches the shared
// dispatcher, which acts through the application's host.
TEST_F(AppHost, SharedParserHandsKeyReportsToTheSharedDispatcher) {
    auto& dispatcher = PressEventManager::sharedPressEventManager();
    auto& parser = ConnectionDataManager::sharedConnectionDataManager();
    auto& shared = HXUserInfoData::sharedHXUserInfoData();
    auto item = std::make_shared<HXMouseInfoItem>();
    item->deviceNum = 22;  // its AI key posts Shift-Alt-Z-X
    shared.setMouseInfoItem(item);

    // The same report is sent twice below. Only the link flag and the session's device number
    // change, and the flag alone decides isBluetooth.
    parser.beginProcessingTheConnectionData({0x0a, 0, 0, 0, 0, 0x41}, true);
    EXPECT_TRUE(dispatcher.isBluetooth());
    EXPECT_EQ(dispatcher.pressType(), 41);
    EXPECT_EQ(synth.presses, (Strings{"alt+shift+0x7a,0x78 pause 1"}));

    item = std::make_shared<HXMouseInfoItem>();
    item->deviceNum = 2287;  // its AI key opens the companion application
    shared.setMouseInfoItem(item);
    ServiceSettings::shared().set(AppPressEventHost::kCompanionKey, "companion.desktop");
    parser.beginProcessingTheConnectionData({0x0a, 0, 0, 0, 0, 0x41}, false);
    EXPECT_FALSE(dispatcher.isBluetooth());
    // Holds only the companion, so the first report opened nothing in the workspace.
    EXPECT_EQ(workspace.opened, (Strings{"app:companion.desktop"}));
    EXPECT_EQ(&PressEventManager::sharedPressEventManager(), &dispatcher);
}

}  // namespace
}  // namespace mivora

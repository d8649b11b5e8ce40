/*
 * Tests the action layer with its process-wide ports replaced by fakes: a manually stepped
 * dispatcher, a key synthesizer, a clipboard, a workspace and a recording USB sink. The fixture
 * installs the fakes when it is built. When it is torn down, it clears the session's mouse item,
 * resets the translate relay and empties the ports, so no state carries into the next test. The
 * tests cover pasting by output mode, parsing translation replies, routing through the translation
 * relay, synthesized shortcuts, the back action by kind of front application, desktop and lock
 * through the workspace, reading the selection, and the hot keys that open and close the region
 * selector.
 */
#include <gtest/gtest.h>

#include "core/HXUserInfoData.h"
#include "core/net/ServiceKeys.h"
#include "core/storage/ServiceSettings.h"
#include "device/SendDataManage.h"
#include "fakes/FakeClipboard.h"
#include "fakes/FakeHttpClient.h"
#include "fakes/FakeInputMonitor.h"
#include "fakes/FakeKeySynth.h"
#include "fakes/FakePacketSink.h"
#include "fakes/FakePermissionProbe.h"
#include "fakes/FakeWorkspace.h"
#include "fakes/ManualDispatch.h"
#include "platform/KeyNames.h"
#include "profiles/keys/HXActionManager.h"
#include "profiles/keys/HXKeyboardEventManager.h"
#include "profiles/keys/LocalEventTool.h"
#include "profiles/keys/Selection.h"

namespace mivora {
namespace {

using Presses = std::vector<std::string>;

// The shared ports replaced by fakes for one test, the mouse's USB link recorded.
class ActionLayer : public testing::Test {
  protected:
    // setShared and setUsbLink change global state, so each test runs against these fresh fakes.
    ActionLayer() {
        Dispatch::setShared(&dispatch);
        KeySynth::setShared(&synth);
        Clipboard::setShared(&clipboard);
        Workspace::setShared(&workspace);
        SendDataManage::sharedManager().setUsbLink(&usb);
    }
    // Teardown undoes the setup in reverse. The relay goes back to relayTranslateRelay so a test's
    // replacement does not leak, and HttpClient is cleared because a test may have installed one.
    ~ActionLayer() override {
        SendDataManage::sharedManager().setUsbLink(nullptr);
        HXUserInfoData::sharedHXUserInfoData().setMouseInfoItem(nullptr);
        HXActionManager::setTranslateRelay(HXActionManager::relayTranslateRelay());
        HttpClient::setShared(nullptr);
        Workspace::setShared(nullptr);
        Clipboard::setShared(nullptr);
        KeySynth::setShared(nullptr);
        Dispatch::setShared(nullptr);
    }
    void connectUsbMouse() {
        auto item = std::make_shared<HXMouseInfoItem>();
        item->deviceConnectionMode = 1;
        item->sn = "SN1";
        HXUserInfoData::sharedHXUserInfoData().setMouseInfoItem(item);
    }
    test::ManualDispatch dispatch;
    test::FakeKeySynth synth;
    test::FakeClipboard clipboard;
    test::FakeWorkspace workspace;
    test::FakePermissionProbe permissions;
    test::FakePacketSink usb;
};

// Return as the fake synthesizer renders it, so expected presses compare as strings.
const std::string kReturn = test::FakeKeySynth::keyText(keys::kReturn);

TEST_F(ActionLayer, PastingByOutputModeFrontApplicationAndReturn) {
    // The packet expected for each paste command the mouse is asked to type over USB.
    const std::vector<uint8_t> controlV{0x0A, 0x04, 0xA1, 0x08, 0x19};
    struct Case {
        std::optional<std::string> text;
        int32_t mode;
        bool enter, terminal, mouse, refuse;
        Presses now, later;
        size_t packets;
    } cases[] = {
        // Posted by the application: Ctrl+V, or Ctrl+Shift+V in a terminal; Return 0.5 s later.
        {"hello", 1, false, false, false, false, {"cmd+0x76"}, {"cmd+0x76"}, 0},
        {"hello", 1, true, false, false, false, {"cmd+0x76"}, {"cmd+0x76", kReturn}, 0},
        {"hello", 1, true, true, false, false, {"cmd+shift+0x76"}, {"cmd+shift+0x76", kReturn}, 0},
        // Typed by the mouse: the paste command goes out when a mouse is there.
        {"hello", 0, false, false, true, false, {}, {}, 1},
        {"hello", 0, true, false, false, false, {}, {kReturn}, 0},
        {"hello", 2, true, false, true, false, {}, {kReturn}, 1},
        // Nothing to paste, or the clipboard refused it: nothing at all, no Return.
        {"", 1, true, false, true, false, {}, {}, 0},
        {std::nullopt, 1, true, false, true, false, {}, {}, 0},
        {"hello", 1, true, false, true, true, {}, {}, 0},
    };
    for (const auto& c : cases) {
        synth.presses.clear();
        usb.packets.clear();
        // A fresh clipboard per case resets its text, refusal flag and write count.
        clipboard = test::FakeClipboard();
        clipboard.refuse = c.refuse;
        workspace.front.reset();
        if (c.terminal)
            workspace.front =
                Workspace::FrontApplication{"Term", "Term", {"System", "TerminalEmulator"}};
        // The mouse item is cleared each case, so only rows with mouse set have a device to
        // receive the USB packet.
        HXUserInfoData::sharedHXUserInfoData().setMouseInfoItem(nullptr);
        if (c.mouse) connectUsbMouse();

        HXActionManager::copyAndPasteResult(c.text, c.enter, c.mode);
        EXPECT_EQ(synth.presses, c.now) << c.mode << c.enter;
        // Advancing 0.49 s and then 0.02 s brackets the 0.5 s delay: nothing new by 0.49 s, and
        // Return by 0.51 s.
        dispatch.advance(0.49);
        EXPECT_EQ(synth.presses, c.now);
        dispatch.advance(0.02);
        EXPECT_EQ(synth.presses, c.later) << c.mode << c.enter;
        EXPECT_EQ(usb.packets.size(), c.packets);
        for (const auto& p : usb.packets) EXPECT_EQ(p, controlV);
        // A refused write still counts as one write but leaves the text unset, as the last row
        // shows.
        const bool pasted = c.text && !c.text->empty() && !c.refuse;
        EXPECT_EQ(clipboard.text, pasted ? c.text : std::nullopt);
        // An empty text leaves the clipboard alone.
        EXPECT_EQ(clipboard.writes, c.text && !c.text->empty() ? 1 : 0);
    }
}

TEST_F(ActionLayer, TranslationRepliesAndFailuresReachTheCaller) {
    using nlohmann::json;
    // A two-part reply whose pieces join as "Hello, world".
    const json two = {
        {"resp_code", 0},
        {"datas",
         {{"data",
           {{"translations", {{{"translatedText", "Hello, "}}, {{"translatedText", "world"}}}}}}}}};
    struct Case {
        json reply;
        std::string text;
        bool failed;
    } cases[] = {
        {two, "Hello, world", false},
        {{{"resp_code", "0"}, {"datas", two["datas"]}}, "Hello, world", false},
        {{{"resp_code", 1}, {"resp_msg", "quota"}}, "quota", true},
        {{{"resp_code", "7"}, {"resp_msg", "bad"}}, "bad", true},
        {{{"resp_code", 0}, {"datas", {{"data", {{"translations", json::array()}}}}}}, "", true},
        {{{"resp_code", 0}, {"datas", "garbage"}}, "", true},
        {json::array(), "", true},
        {{{"resp_code", 0}}, "", true},
        // Codes that do not read as 0 are failures, whatever else the reply holds.
        {{{"resp_code", 1e300}, {"resp_msg", "huge"}, {"datas", two["datas"]}}, "huge", true},
        {{{"resp_code", "abc"}, {"resp_msg", "text"}, {"datas", two["datas"]}}, "text", true},
        {{{"resp_code", "0abc"}, {"datas", two["datas"]}}, "", true},
        {{{"resp_msg", "no code"}, {"datas", two["datas"]}}, "no code", true},
        {{{"resp_code", 0.0}, {"datas", two["datas"]}}, "Hello, world", false},
    };
    for (const auto& c : cases) {
        // translationOfReply accepts a code of 0 as a number, the string "0" or 0.0. Any other
        // code, including "0abc", fails and uses resp_msg as the text, or an empty text when
        // resp_msg is absent. An empty translations array or malformed datas also fails, with
        // empty text.
        const auto t = HXActionManager::translationOfReply(c.reply);
        EXPECT_EQ(t.text, c.text) << c.reply.dump();
        EXPECT_EQ(t.failed, c.failed) << c.reply.dump();
    }

    std::vector<std::string> asked;
    HXActionManager::setTranslateRelay([&](const std::string& q, const std::string& f,
                                           const std::string& to, auto success, auto failure) {
        asked.push_back(q + "|" + f + "|" + to);
        if (q == "offline") {
            failure("The network connection was lost.");
        } else if (q == "twice") {
            success(two);
            failure("late");
            success(two);
        } else {
            success(two);
        }
    });
    std::vector<std::pair<std::string, bool>> got;
    auto record = [&](const std::string& text, bool failed) { got.emplace_back(text, failed); };
    // Empty text is answered as a failure without asking the relay, which is why asked has only
    // three entries.
    HXActionManager::requestTranslateText("", "auto", "en", record);
    HXActionManager::requestTranslateText("你好", "auto", "en", record);
    HXActionManager::requestTranslateText("offline", "auto", "de", record);
    HXActionManager::requestTranslateText("twice", "auto", "de", record);
    EXPECT_EQ(asked,
              (std::vector<std::string>{"你好|auto|en", "offline|auto|de", "twice|auto|de"}));
    // "twice" yields one answer, the first, so later callbacks never reach the caller.
    EXPECT_EQ(got,
              (std::vector<std::pair<std::string, bool>>{{"", true},
                                                         {"Hello, world", false},
                                                         {"The network connection was lost.", true},
                                                         {"Hello, world", false}}));
}

// Unless something else is set, a translation goes to the outside services' relay request, and
// whatever keeps it from giving a translation reaches the caller as a failure.
TEST_F(ActionLayer, TranslationsGoToTheRelayRequestUnlessReplaced) {
    namespace keys = service_keys;
    // The fake client answers requests scripted per endpoint name.
    test::FakeHttpClient http;
    HttpClient::setShared(&http);
    auto& settings = ServiceSettings::shared();
    // Requests go to this base with "translate/gTranslateV2" appended, as the first recorded call
    // shows.
    settings.set(keys::kTranslateRelayUrl, "http://127.0.0.1:9/relay/");
    settings.set(keys::kTranslateApiKey, "relay-key");
    const std::string hallo =
        R"({"resp_code":0,"datas":{"data":{"translations":[{"translatedText":"Hallo"}]}}})";
    struct Case {
        const char* name;
        std::function<void()> script;
        std::string text;  // empty: any reason
        bool failed;
    } cases[] = {
        {"translation", [&] { http.scriptJson("gTranslateV2", hallo); }, "Hallo", false},
        {"service error",
         [&] { http.scriptJson("gTranslateV2", R"({"resp_code":3,"resp_msg":"quota"})"); }, "quota",
         true},
        {"HTTP error", [&] { http.scriptJson("gTranslateV2", hallo, 502); }, "", true},
        {"transport error", [&] { http.scriptFailure("gTranslateV2", "Connection refused"); },
         "Connection refused", true},
        {"no relay address", [&] { settings.set(keys::kTranslateRelayUrl, ""); }, "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.script();
        std::optional<std::pair<std::string, bool>> got;
        HXActionManager::requestTranslateText("hello", "en", "de",
                                              [&](const std::string& text, bool failed) {
                                                  // Each request must be answered exactly once.
                                                  EXPECT_FALSE(got) << "answered twice";
                                                  got.emplace(text, failed);
                                              });
        // Replies reach the callback through the dispatcher, so queued work runs before the check.
        dispatch.runPending();
        ASSERT_TRUE(got);
        EXPECT_EQ(got->second, c.failed);
        if (c.text.empty())
            EXPECT_FALSE(got->first.empty());
        else
            EXPECT_EQ(got->first, c.text);
    }
    // Five cases but four calls: with no relay address, the request fails without reaching HTTP.
    ASSERT_EQ(http.calls().size(), 4u);
    EXPECT_EQ(http.calls()[0].url, "http://127.0.0.1:9/relay/translate/gTranslateV2");
    EXPECT_EQ(http.calls()[0].request.json["q"], "hello");
    EXPECT_EQ(http.calls()[0].request.json["target"], "de");
    // ServiceSettings is shared across tests, so the key is cleared. The relay address was already
    // emptied by the last case.
    settings.set(keys::kTranslateApiKey, "");
}

TEST_F(ActionLayer, ShortcutsAsThisDesktopPressesThem) {
    auto& kb = HXKeyboardEventManager::sharedHXKeyboardEventManager();
    kb.postKeyboardEvent(36, true);
    kb.postKeyboardEvent(36, false);  // already released with its press
    kb.postKeyboardEvent(9, HXKeyboardEventManager::kCommand, true);
    kb.postKeyboardEvent(8,
                         HXKeyboardEventManager::kCommand | HXKeyboardEventManager::kOption |
                             HXKeyboardEventManager::kShift | HXKeyboardEventManager::kControl,
                         true);
    kb.postKeyboardEvent(999, true);  // no such key: nothing
    postKeyPressWithFlags(126, HXKeyboardEventManager::kCommand);
    HXKeyboardEventManager::simulateCombinationKeyEvent();
    HXActionManager::sendWindowTabWithKeyBoard();
    HXActionManager::sendEnterWithKeyBoard();
    // Eight calls produce seven presses: the release right after its press and code 999 add none.
    EXPECT_EQ(synth.presses, (Presses{kReturn, "cmd+0x76", "cmd+ctrl+alt+shift+0x63", "cmd+0xff52",
                                      "alt+shift+0x7a,0x78 pause 1", "alt+0xff09", kReturn}));
}

TEST_F(ActionLayer, BackDependsOnTheKindOfFrontApplication) {
    struct Case {
        std::optional<Workspace::FrontApplication> front;
        Presses presses;
    } cases[] = {
        {Workspace::FrontApplication{"Files", "Files", {"System", "FileManager"}}, {"alt+0xff52"}},
        {Workspace::FrontApplication{"Web", "web", {"Network", "WebBrowser"}}, {"alt+0xff51"}},
        {Workspace::FrontApplication{"Editor", "editor", {"TextEditor"}}, {}},
        {std::nullopt, {}},
    };
    for (const auto& c : cases) {
        synth.presses.clear();
        workspace.front = c.front;
        HXKeyboardEventManager::performActionBasedOnActiveApp();
        EXPECT_EQ(synth.presses, c.presses);
    }
}

TEST_F(ActionLayer, DesktopAndLockGoThroughTheWorkspace) {
    HXKeyboardEventManager::backHome();
    HXKeyboardEventManager::lockScreeen();
    HXActionManager::sendLockScreeenKeyBoard();
    // Desktop and both lock calls open workspace targets and synthesize no keys.
    EXPECT_EQ(workspace.opened, (std::vector<std::string>{"desktop", "lock", "lock"}));
    EXPECT_TRUE(synth.presses.empty());
}

TEST_F(ActionLayer, SelectionComesFromTheSelectionNotTheClipboard) {
    clipboard.text = "the user's clipboard";
    std::vector<std::optional<std::string>> got;
    // Both requests stay pending until one answer from the clipboard fake serves them together.
    Selection::getText([&](std::optional<std::string> t) { got.push_back(t); });
    Selection::getText([&](std::optional<std::string> t) { got.push_back(t); });
    EXPECT_TRUE(got.empty());  // answered later, through the callback
    clipboard.answerReads("selected words");
    EXPECT_EQ(got, (std::vector<std::optional<std::string>>{"selected words", "selected words"}));
    Selection::getText([&](std::optional<std::string> t) { got.push_back(t); });
    clipboard.answerReads(std::nullopt);
    // A missing selection arrives as nullopt. The user's clipboard text is untouched, with no
    // writes and no key presses.
    EXPECT_EQ(got.back(), std::nullopt);
    EXPECT_EQ(clipboard.text, "the user's clipboard");
    EXPECT_EQ(clipboard.writes, 0);
    EXPECT_TRUE(synth.presses.empty());
}

TEST_F(ActionLayer, HotKeysOpenAndCloseTheRegionSelector) {
    test::FakeInputMonitor input;
    std::vector<std::string> calls;
    LocalEventTool::startEventMonitoring(
        input, [&] { calls.push_back("show"); }, [&] { calls.push_back("hide"); });
    // Monitoring grabs exactly one hot key, Control with q.
    ASSERT_EQ(input.grabs.size(), 1u);
    EXPECT_EQ(input.grabs.begin()->second.keysym, uint32_t('q'));
    EXPECT_EQ(input.grabs.begin()->second.modifiers, uint32_t(InputMonitor::kControl));
    input.type('q', InputMonitor::kControl, true);
    input.type('q', InputMonitor::kControl, false);
    input.type('q', 0, true);
    input.type(keys::kEscape, 0, true);
    input.type(keys::kEscape, 0, false);
    // Five typed events yield two shows, then two hides, following the order in which they were
    // typed.
    EXPECT_EQ(calls, (std::vector<std::string>{"show", "show", "hide", "hide"}));
    LocalEventTool::stopMonitoring();
    // Stopping releases the grab and removes every watcher.
    EXPECT_TRUE(input.grabs.empty());
    EXPECT_TRUE(input.watchers.empty());
    // A refused grab leaves Escape working.
    input.refuseGrabs = true;
    LocalEventTool::startEventMonitoring(
        input, [&] { calls.push_back("show"); }, [&] { calls.push_back("hide"); });
    input.type(keys::kEscape, 0, true);
    // Without the grab, Escape is still watched and hides the selector.
    EXPECT_EQ(calls.back(), "hide");
    LocalEventTool::stopMonitoring();
}

}  // namespace
}  // namespace mivora

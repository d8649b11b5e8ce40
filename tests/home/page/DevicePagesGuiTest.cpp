/*
 * GUI tests that load the device pages into a PageWalk over the fake API. The helpers build small
 * JavaScript snippets that act on controls the way a user would. walkCases runs a table of cases
 * in order: each case acts, checks the request the page sent, waits for the reply, and then checks
 * what the native fakes hold. The cases run in one page without reloading, so each one starts from
 * the page state the earlier cases left. One test covers the newer page of device 12 with its key
 * list; the other covers the older page of device 5, whose profile is copied and altered first.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/Coding.h"
#include "home/page/PageWalk.h"
#include "support/GtkmmTest.h"

namespace mivora::test {
namespace {

using Json = nlohmann::json;

class DevicePagesGuiTest : public GtkmmTest {};

// Picks an option by position and fires change. The sent value is then read back from the request
// instead of being written into the test.
std::string pick(const std::string& id, int index) {
    return "var c = document.getElementById('" + id + "'); c.selectedIndex = " +
           std::to_string(index) + "; c.dispatchEvent(new Event('change'));";
}
// The value is pasted between single quotes as it is, so it must not contain one.
std::string choose(const std::string& id, const std::string& value) {
    return "var c = document.getElementById('" + id + "'); c.value = '" + value +
           "'; c.dispatchEvent(new Event('change'));";
}
std::string click(const std::string& id) {
    return "document.getElementById('" + id + "').click();";
}
// Switches the visible section through the page's own DevicePage.show.
std::string section(const std::string& name) {
    return "DevicePage.show('" + name + "');";
}
// The value of one pair of a request, decoded.
std::string param(const std::string& request, const std::string& key) {
    const size_t at = request.find(key + "=");
    if (at == std::string::npos) return "<none>";
    const size_t end = request.find('&', at);
    return HttpClient::percentDecode(
        request.substr(at + key.size() + 1, end == std::string::npos ? end : end - at - key.size() - 1),
        false);
}

// stored receives the full request text that was sent, so checks can decode values chosen by
// position.
struct Case {
    const char* what;
    std::string script;
    std::string request;  // the whole request, or its beginning when it ends in "=" or "?"
    std::function<void(PageWalk&, const std::string& sent)> stored;
};

void walkCases(PageWalk& walk, const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Waits for the route named by the part before '?'. Without a '?', find gives npos and the
        // whole string is used.
        auto sent = walk.act(c.script, c.request.substr(0, c.request.find('?')));
        ASSERT_TRUE(sent.has_value());
        if (c.request.ends_with("=") || c.request.ends_with("?"))
            EXPECT_TRUE(sent->text.starts_with(c.request)) << sent->text;
        else
            EXPECT_EQ(sent->text, c.request);
        // Lets the reply come back before the stored state is checked.
        walk.settle();
        c.stored(walk, sent->text);
    }
}

// A mouse whose profile names its keys: the newer device page, driven by the key list.
TEST_F(DevicePagesGuiTest, TheNewerDevicePageStoresEveryControl) {
    PageWalk walk;
    // Connects device 12, whose profile names its keys, so the newer page loads.
    walk.connect(12);
    std::vector<std::string> posted;
    // Records the two notifications in order; the firmware and selection cases compare against
    // this list.
    auto upgrade = walk.api.center.addObserver("UpgradeFirmwareNotification",
                                               [&] { posted.push_back("upgrade"); });
    auto word = walk.api.center.addObserver("WordEnableNotification",
                                            [&] { posted.push_back("word"); });
    ASSERT_TRUE(walk.open(PageWalk::page("pendra_new"), "device"));

    EXPECT_TRUE(walk.view->webView().view().url().ends_with("/pendra_new/index.html#/device"))
        << "the address the host's after-load rule reads";
    // The menu follows the profile's order and leaves out its hidden section.
    EXPECT_EQ(walk.value("[].map.call(document.querySelectorAll('#menuItems button'), "
                         "function (b) { return b.dataset.section; }).join()"),
              "my_device,voice_typing,text_translation,mkey_set")
        << "the profile's menu without its hidden one";
    EXPECT_EQ(walk.value("getComputedStyle(document.documentElement).getPropertyValue('--accent').trim()"),
              "#E67828");
    EXPECT_EQ(walk.value("!!document.getElementById('guide')"), true) << "first opening";
    // The first-opening guide is closed before any case runs.
    walk.run(click("guideDone"));

    const std::vector<Case> cases = {
        {"DPI", choose("dpi", "1600"), "device/mouse/setHardwareSetting?dpi=1600",
         [](PageWalk& w, const std::string&) { EXPECT_FALSE(w.api.ble.packets.empty()); }},
        {"URL key switch", click("enableOpenUrl"),
         "device/mouse/setHardwareSetting?enableOpenUrl=true",
         [](PageWalk& w, const std::string&) {
             EXPECT_TRUE(w.api.session.mouseInfoItem()->isOpenDownUrl);
         }},
        {"firmware", click("upgrade"), "operation/upgradeFirmware",
         [&](PageWalk&, const std::string&) { EXPECT_EQ(posted, std::vector<std::string>{"upgrade"}); }},
        {"self-test", click("selfTest"), "operation/oneKeyDetect",
         [](PageWalk& w, const std::string&) {
             ASSERT_TRUE(w.waitReady("selfTest"));
             EXPECT_EQ(w.value("document.getElementById('testResult').textContent"), "Everything works.");
             // The status items are joined as given, with no separator added.
             EXPECT_EQ(w.value("document.getElementById('statusList').textContent"),
                       "接入网络麦克风权限未开启") << "status items as given";
         }},
        {"dictation language", section("voice_typing") + pick("asrLanguage", 1),
         "device/setDeviceSetting?asr_languageAndAccent=",
         [](PageWalk& w, const std::string& sent) {
             // Compares against the decoded value actually sent, because pick chooses by index.
             EXPECT_EQ(w.api.language.audioLanguage(), param(sent, "asr_languageAndAccent"));
         }},
        {"output mode", choose("outputMode", "0"), "device/setDeviceSetting?asr_typingOutputMode=0",
         [](PageWalk& w, const std::string&) { EXPECT_EQ(w.api.language.outMode(), 0); }},
        {"Return after typing", click("typingEnter"),
         "device/setDeviceSetting?typing_enableEnter=true",
         [](PageWalk& w, const std::string&) { EXPECT_TRUE(w.api.language.typingeEnter()); }},
        {"selection translation", section("text_translation") + click("wordEnable"),
         "device/setDeviceSetting?getword_enable=true",
         [&](PageWalk& w, const std::string&) {
             EXPECT_TRUE(w.api.language.transOpen());
             // Turning selection translation on also posts the word notification.
             EXPECT_EQ(posted.back(), "word");
         }},
        {"selection target", pick("wordTarget", 2), "device/setDeviceSetting?getword_tranToLanguage=",
         [](PageWalk& w, const std::string& sent) {
             EXPECT_EQ(w.api.language.tranToLanguage(), param(sent, "getword_tranToLanguage"));
         }},
        {"dialog mode", click("dialogMode"), "device/setDeviceSetting?translation_dialogMode=true",
         [](PageWalk& w, const std::string&) { EXPECT_TRUE(w.api.language.dialogMode()); }},
        {"OCR language", pick("ocrFrom", 1), "device/setDeviceSetting?snapshot_ocrLanguage=",
         [](PageWalk& w, const std::string& sent) {
             EXPECT_EQ(w.api.language.orcFromLanguage(), param(sent, "snapshot_ocrLanguage"));
         }},
        {"voice key, long", section("mkey_set") + choose("voice_key-long", "8"),
         "device/setDeviceSetting?voiceKeyLong_function=8",
         [](PageWalk& w, const std::string&) { EXPECT_EQ(w.api.keys.voiceKeyLong(), 8); }},
        {"translation key, long", choose("translate_key-long", "16"),
         "device/setDeviceSetting?trKeyLong_function=16",
         [](PageWalk& w, const std::string&) { EXPECT_EQ(w.api.keys.trKeyLong(), 16); }},
        {"AI key, short", choose("ai_key-short", "24"), "device/setDeviceSetting?aiKeyShort_function=24",
         [](PageWalk& w, const std::string&) { EXPECT_EQ(w.api.keys.aiKeyShort(), 24); }},
        {"M key, short", choose("m_key-short", "33"), "device/setDeviceSetting?mKeyShort_function=33",
         [](PageWalk& w, const std::string&) { EXPECT_EQ(w.api.keys.mKeyShort(), 33); }},
        {"M key engine, Base64 as the only pair", pick("mEngine", 2),
         "device/setDeviceSetting?mKey_searchEngine=",
         [](PageWalk& w, const std::string& sent) {
             // The engine travels Base64-encoded as the request's only pair, so an '&' anywhere
             // would mean a second pair; the decoded text must equal the stored engine.
             EXPECT_EQ(sent.find('&'), std::string::npos);
             auto text = coding::hx_base64DecodeString(param(sent, "mKey_searchEngine"));
             ASSERT_TRUE(text.has_value());
             EXPECT_EQ(w.api.keys.mKey_searchEngine(), *text);
             EXPECT_FALSE(text->empty());
         }},
    };
    walkCases(walk, cases);
    // One row per key in the profile, in profile order.
    EXPECT_EQ(walk.value("[].map.call(document.querySelectorAll('.keys .row[id^=key-]'), "
                         "function (r) { return r.id; }).join()"),
              "key-voice_key,key-ai_key,key-translate_key,key-m_key")
        << "the profile's keys";

    // The M key's file comes from the file dialog; its reply carries the path as JSON text.
    auto sent = walk.act(click("mChoose"), "device/setDeviceSetting?fileLocation=undefined");
    ASSERT_TRUE(sent.has_value());
    EXPECT_TRUE(sent->async);
    ASSERT_EQ(walk.api.pickers.size(), 1u);
    // Runs the picker callback the file dialog would run, with a path holding a space and
    // non-ASCII characters, which must be stored and shown unchanged.
    walk.api.pickers.back()(1, "/home/ana/报告 1.pdf");
    walk.settle();
    EXPECT_EQ(walk.api.keys.fileUrl(), "/home/ana/报告 1.pdf");
    EXPECT_EQ(walk.value("document.getElementById('mFile').textContent"), "/home/ana/报告 1.pdf");

    EXPECT_EQ(walk.refused(), std::vector<std::string>{});
    EXPECT_EQ(walk.errors, std::vector<std::string>{});
}

// A mouse whose profile names no keys: the older device page with the M key alone, voice search,
// the token from web storage, refused saves, the clock message and live language changes.
TEST_F(DevicePagesGuiTest, TheOlderDevicePage) {
    PageWalk walk;
    // The profile's manual is a script address: the page draws no link for it.
    const auto tree = walk.api.home.root() / "configs";
    std::filesystem::create_directories(tree);
    std::filesystem::copy(Paths::resources() / "DeviceConfigs" / "05.Mivora-M5", tree / "05.Mivora-M5",
                          std::filesystem::copy_options::recursive);
    {
        const auto file = tree / "05.Mivora-M5" / "device.json";
        Json profile = Json::parse(std::ifstream(file));
        // If the page drew the link and it ran, it would post an error, and the final errors check
        // would fail.
        const std::string script = "javascript:__walk.post('error', 'the manual link ran')";
        profile["userManual"] = {{"zh", script}, {"en", script}};
        std::ofstream(file) << profile.dump();
    }
    walk.connect(5, tree);
    // The token is set before the page opens; the page reads it from web storage and shows itself
    // as linked.
    walk.api.session.userToken = "tok-5";
    ASSERT_TRUE(walk.open(PageWalk::page("pendra_old"), "device"));
    EXPECT_TRUE(walk.view->webView().view().url().ends_with("/pendra_old/index.html#/device"));
    EXPECT_EQ(walk.value("[].map.call(document.querySelectorAll('#menuItems button'), "
                         "function (b) { return b.dataset.section; }).join()"),
              "my_device,voice_typing,voice_search,text_translation,mkey_set");
    EXPECT_EQ(walk.api.profile.getUserManualUrl().rfind("javascript:", 0), 0u);
    EXPECT_EQ(walk.value("!!document.getElementById('manual')"), false);
    // The marker lets the later setLang checks prove the page was switched in place and not
    // reloaded.
    walk.run("window.__notReloaded = true;" + click("guideDone"));
    EXPECT_TRUE(runMainLoopUntil([&] {
        return walk.value("document.getElementById('cloudState').dataset.t") == "linked";
    })) << "the token the host put into web storage";

    const std::vector<Case> cases = {
        {"search engine, Base64 as the only pair", section("voice_search") + pick("searchEngine", 1),
         "device/setDeviceSetting?search_engine=",
         [](PageWalk& w, const std::string& sent) {
             EXPECT_EQ(sent.find('&'), std::string::npos);
             auto text = coding::hx_base64DecodeString(param(sent, "search_engine"));
             ASSERT_TRUE(text.has_value());
             EXPECT_EQ(w.api.language.searchEngine(), *text);
         }},
        {"web keyword, content last",
         "document.getElementById('kwWord').value = 'news';"
         "document.getElementById('kwContent').value = 'https://news.example.test/?a=1&b=2';" +
             click("kwSave"),
         "voiceSearch/addKeyWord?cmdType=url&customCmd=news&customName=news&cmdWord=news&keyword=news"
         "&keywordType=2&keywordTypeDesc=%E7%BD%91%E5%9D%80&content=https%3A%2F%2Fnews.example.test%2F"
         "%3Fa%3D1%26b%3D2",
         [](PageWalk& w, const std::string&) {
             // The keyword list reloads after a save; waiting for its ready event avoids reading
             // the table too early.
             ASSERT_TRUE(w.waitReady("keywords"));
             auto rows = w.db.selectAllDataBaseWithtableName<SearchCmdModel>(SearchCmdModel::kTableName);
             ASSERT_EQ(rows.size(), 1u);
             EXPECT_EQ(rows[0].content, "https://news.example.test/?a=1&b=2");
         }},
        {"file keyword: the dialog's path", choose("kwType", "1") + click("kwChoose"),
         "operation/openDialog",
         [](PageWalk& w, const std::string&) {
             ASSERT_EQ(w.api.pickers.size(), 1u);
             // The picker's path, with spaces and '&', fills the content field as plain text.
             w.api.pickers.back()(1, "/home/ana/notes & plans.txt");
             w.settle();
             EXPECT_EQ(w.value("document.getElementById('kwContent').value"),
                       "/home/ana/notes & plans.txt");
         }},
        {"file keyword saved", "document.getElementById('kwWord').value = 'notes';" + click("kwSave"),
         "voiceSearch/addKeyWord?",
         [](PageWalk& w, const std::string& sent) {
             // The second saved row is the file keyword, with type "1" and its path decoded.
             EXPECT_TRUE(sent.ends_with("&content=%2Fhome%2Fana%2Fnotes%20%26%20plans.txt")) << sent;
             ASSERT_TRUE(w.waitReady("keywords"));
             auto rows = w.db.selectAllDataBaseWithtableName<SearchCmdModel>(SearchCmdModel::kTableName);
             ASSERT_EQ(rows.size(), 2u);
             EXPECT_EQ(rows[1].content, "/home/ana/notes & plans.txt");
             EXPECT_EQ(rows[1].keywordType, "1");
         }},
        {"delete, confirmed", "document.querySelector('#keywords .row button:last-child').click();",
         "voiceSearch/deleteKeyWord?id=",
         [](PageWalk& w, const std::string&) {
             // Delete first asks the host to confirm. readies is cleared so that waitReady sees
             // only the refresh that follows the answer.
             ASSERT_TRUE(w.confirm);
             w.readies.clear();
             w.confirm(1001);
             ASSERT_TRUE(w.waitReady("keywords"));
             EXPECT_EQ(w.db.selectAllDataBaseWithtableName<SearchCmdModel>(SearchCmdModel::kTableName).size(), 1u);
             EXPECT_EQ(w.value("document.querySelectorAll('#keywords .row').length"), 1);
         }},
        {"delete, cancelled: no reply and nothing waits",
         "document.querySelector('#keywords .row button:last-child').click();",
         "voiceSearch/deleteKeyWord?id=",
         [](PageWalk& w, const std::string&) {
             // Answering 1000 in this case deletes nothing, and the page waits for no reply.
             w.confirm(1000);
             EXPECT_EQ(w.db.selectAllDataBaseWithtableName<SearchCmdModel>(SearchCmdModel::kTableName).size(), 1u);
         }},
        {"M key address", section("mkey_set") + choose("mUrl", "https://example.test/a b"),
         "device/setDeviceSetting?mKey_url=https%3A%2F%2Fexample.test%2Fa%20b",
         [](PageWalk& w, const std::string&) { EXPECT_EQ(w.api.keys.openUrl(), "https://example.test/a b"); }},
        {"M key, long", choose("m_key-long", "16"), "device/setDeviceSetting?mKeyLong_function=16",
         [](PageWalk& w, const std::string&) { EXPECT_EQ(w.api.keys.mKeyLong(), 16); }},
    };
    walkCases(walk, cases);
    // The older page shows the M key alone.
    EXPECT_EQ(walk.value("document.querySelectorAll('.keys .row[id^=key-]').length"), 1)
        << "the M key alone";

    // A refused save shows a short error and puts the control back.
    walk.failNext = "device/setDeviceSetting";
    const int32_t before = walk.api.keys.mKeyShort();
    ASSERT_TRUE(walk.act(choose("m_key-short", "27"), "device/setDeviceSetting").has_value());
    walk.settle();
    EXPECT_EQ(walk.value("document.getElementById('m_key-short').value"), std::to_string(before));
    EXPECT_EQ(walk.value("document.getElementById('toast').className"), "toast error");
    EXPECT_EQ(walk.api.keys.mKeyShort(), before);

    // A failed server clock check reaches every page as self-test error 3.
    walk.api.center.post("CheckServerTimeInterval");
    EXPECT_TRUE(runMainLoopUntil([&] {
        return walk.value("(document.getElementById('testResult') || {}).textContent") ==
               "The computer's clock is off. Set the date and time automatically, then try again.";
    }));

    // setLang switches the texts in place.
    walk.run("setLang('zh');");
    EXPECT_EQ(walk.value("document.querySelector('#menuItems button[data-section=my_device]').textContent"),
              "我的鼠标");
    // setLang also switches the clock message already shown.
    EXPECT_EQ(walk.value("document.getElementById('testResult').textContent"),
              "电脑时间不准确，请开启自动设置日期和时间后重试。");
    walk.run("setLang('jp');");
    EXPECT_EQ(walk.value("document.querySelector('#menuItems button[data-section=my_device]').textContent"),
              "マイマウス");
    // An unknown code falls back to English.
    walk.run("setLang('xx');");
    EXPECT_EQ(walk.value("document.querySelector('#menuItems button[data-section=my_device]').textContent"),
              "My mouse") << "English for an unknown language";
    EXPECT_EQ(walk.value("window.__notReloaded"), true);

    // What the native side might hand over on a bad day changes nothing and throws nothing.
    walk.run("onDeviceCallback(null); onDeviceCallback({data: ''}); onDeviceCallback({data: '{bad'});"
             "onDeviceCallback({data: '[3]'}); setLang(undefined); setLang(42);");
    EXPECT_EQ(walk.value("document.getElementById('testResult').textContent"),
              "The computer's clock is off. Set the date and time automatically, then try again.");

    // No request was refused and the page logged no error over the whole walk.
    EXPECT_EQ(walk.refused(), std::vector<std::string>{});
    EXPECT_EQ(walk.errors, std::vector<std::string>{});
}

}  // namespace
}  // namespace mivora::test

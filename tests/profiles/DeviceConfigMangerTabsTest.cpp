/*
 * Tests the device configuration store from ProfileFixture on three fronts: signing of partner
 * page addresses, tab titles from injected title tables, and merging the cloud profile's tabs with
 * rows a tab page saves into SQLite. The Tabs fixture writes known secrets into ServiceSettings,
 * so tests can recompute each signature, and blanks them again on destruction. TabPage mimics the
 * page's round trip, which reads getAiList, edits the JSON and sends the whole list back through
 * updateAiList. Profile tabs are expected to carry ids of the form model number, "AI_", index;
 * rows the page adds get a random number instead.
 */
#include <fmt/format.h>
#include <glib.h>
#include <gtest/gtest.h>

#include <regex>

#include "core/Coding.h"
#include "core/net/ServiceKeys.h"
#include "core/storage/GDMSqliteOperation.h"
#include "core/storage/ServiceSettings.h"
#include "platform/HttpClient.h"
#include "profiles/ProfileFixture.h"

namespace mivora::test {
namespace {

using nlohmann::json;
namespace keys = service_keys;

// Secrets stored by the fixture; the tests rebuild each expected cc from them.
const std::string kTovelSalt = "TESTSALT123";
const std::string kValdorSalt = "ABCDEFGHIJKLMNOP";
const std::string kBrelleKey = "k3yK3yk3yK3yk3yK";
const std::string kBrelleToken = "aaa.bbb.ccc";

class Tabs : public ProfileFixture {
  protected:
    // The database file lives in the temporary home so that a test can reopen the same path and
    // simulate a restart.
    Tabs() : db(home.root() / "tabs.sqlite") {
        store.setDataBase(&db);
        auto& s = ServiceSettings::shared();
        s.set(keys::kTovelSalt, kTovelSalt);
        s.set(keys::kValdorSalt, kValdorSalt);
        s.set(keys::kBrelleKey, kBrelleKey);
        s.set(keys::kBrelleToken, kBrelleToken);
        // The first table supplies getTabName titles; the second supplies getChinaTabName titles
        // and the names given to tab rows, for example "AI 聊天".
        store.setTitleTables(
            [] {
                return json{{"ai_chat", "AI Chat"}, {"mail", "Mail"}};
            },
            [] {
                return json{{"ai_chat", "AI 聊天"}};
            });
    }
    // An empty secret leaves addresses unsigned, so resetting to "" stops later tests from
    // inheriting signing.
    ~Tabs() override {
        for (const char* k :
             {keys::kTovelSalt, keys::kValdorSalt, keys::kBrelleKey, keys::kBrelleToken})
            ServiceSettings::shared().set(k, "");
    }

    // The cloud configuration of the current model: its tabs and the showHiddenTab flag.
    void cloudTabs(const json& tabs, bool showHidden = true) {
        // The model is built through fromJson, so the test covers the same parsing as cloud data;
        // displayName becomes the name of the trailing device tab.
        auto model = std::make_shared<CloudDeviceModel>();
        model::fromJson(
            json{{"deviceTabs", tabs},
                 {"driverSetting", {{"showHiddenTab", showHidden}, {"displayName", "Mouse X"}}}},
            *model);
        session.deviceModel = model;
    }

    std::vector<std::string> names(const std::vector<DeviceConfigModel>& rows) {
        std::vector<std::string> out;
        // Rows without a name show as "-", so a missing name is still visible in comparisons.
        for (const auto& r : rows) out.push_back(r.tabName.value_or("-"));
        return out;
    }

    GDMSqliteOperation db;
};

std::string queryValue(const std::string& url, const std::string& name) {
    auto at = url.find(name + "=");
    if (at == std::string::npos) return "<none>";
    at += name.size() + 1;
    return url.substr(at, url.find('&', at) - at);
}

// For Tovel and Valdor, data is the percent-encoded base64 of the parameter text, and cc is the
// lowercase hex MD5 of the decoded data followed by the scheme's salt. Brelle instead appends with
// '&' to an existing query, XOR-scrambles the text before base64 and uses the key in the MD5.
// Applying xor_encrypt a second time restores the text. The expected parameter spellings differ
// between the schemes and are compared exactly as they stand.
TEST_F(Tabs, SignedPartnerUrlsDecodeToTheParameterTextAndCarryTheMd5) {
    setModel(30);
    for (const std::string scheme : {"Tovel", "Valdor"}) {
        SCOPED_TRACE(scheme);
        std::string url = store.getUrl("https://partner.test/page", scheme);
        ASSERT_EQ(url.rfind("https://partner.test/page?data=", 0), 0u) << url;
        std::string data = HttpClient::percentDecode(queryValue(url, "data"));
        std::string cc = queryValue(url, "cc");
        EXPECT_EQ(cc, coding::hx_md5(data + (scheme == "Tovel" ? kTovelSalt : kValdorSalt)));
        EXPECT_TRUE(std::regex_match(cc, std::regex("[0-9a-f]{32}")));
        auto plain = coding::hx_base64DecodeString(data);
        ASSERT_TRUE(plain);
        EXPECT_TRUE(std::regex_match(
            *plain, std::regex("channel_id=01&device_id=SN-TEST&model=30&pcid=[^&]*&timestramp="
                               "[0-9]+&action=click")))
            << *plain;
        // Every signed value is a query component: no raw "+", "/" or "=" inside it.
        EXPECT_EQ(queryValue(url, "data").find_first_of("+/="), std::string::npos);
    }

    std::string url = store.getUrl("https://partner.test/p?x=1", "Brelle");
    ASSERT_EQ(url.rfind("https://partner.test/p?x=1&data=", 0), 0u) << url;
    std::string data = HttpClient::percentDecode(queryValue(url, "data"));
    EXPECT_EQ(queryValue(url, "cc"), coding::hx_md5(data + kBrelleKey));
    gsize size = 0;
    // g_base64_decode allocates its result, which is copied into a vector before being freed with
    // g_free.
    guchar* raw = g_base64_decode(data.c_str(), &size);
    std::vector<uint8_t> bytes(raw, raw + size);
    g_free(raw);
    std::vector<uint8_t> back = store.xor_encrypt(bytes);
    std::string plain(back.begin(), back.end());
    EXPECT_TRUE(std::regex_match(
        plain, std::regex("channel_id=0l&device_id=SN-TEST&model=30&pcid=[^&]*&timestamp=[0-9]+"
                          "&token=aaa\\.bbb\\.ccc&action=click")))
        << plain;
}

TEST_F(Tabs, BrelleKeepsAZeroByteFromTheScrambling) {
    // "c" of "channel_id" meets "c" of the key: the scrambled first byte is 0.
    ServiceSettings::shared().set(keys::kBrelleKey, "cXXXXXXXXXXXXXXX");
    setModel(30);
    std::string data = HttpClient::percentDecode(
        queryValue(store.getUrl("https://p.test/?a=1", "Brelle"), "data"));
    gsize size = 0;
    guchar* raw = g_base64_decode(data.c_str(), &size);
    std::vector<uint8_t> back = store.xor_encrypt(std::vector<uint8_t>(raw, raw + size));
    g_free(raw);
    EXPECT_EQ(std::string(back.begin(), back.end()).rfind("channel_id=0l&device_id=SN-TEST", 0),
              0u);
}

TEST_F(Tabs, UnsignedSchemesAndUnknownOnes) {
    setModel(22);
    struct Case {
        std::optional<std::string> scheme;
        std::string expected;
    };
    // Naptil and dorvelppt append unsigned parameters taken from the device. Scheme names are
    // matched exactly, so "tovel" in lowercase, an empty name or no scheme leave the address
    // unchanged.
    const Case cases[] = {
        {"Naptil",
         "https://n.test/?thirdSource=aiGlidex&thirdUserId=SN-TEST&thirdUserName=&thirdPhone=&"
         "isRequest=F"},
        {"dorvelppt", "https://n.test/?deviceId=SN-TEST&modelId=22"},
        {"tovel", "https://n.test/"},
        {"", "https://n.test/"},
        {std::nullopt, "https://n.test/"},
    };
    for (const auto& c : cases) EXPECT_EQ(store.getUrl("https://n.test/", c.scheme), c.expected);

    // A missing secret leaves the address unsigned rather than signing with nothing.
    ServiceSettings::shared().set(keys::kTovelSalt, "");
    EXPECT_EQ(store.getUrl("https://n.test/", "Tovel"), "https://n.test/");
}

TEST_F(Tabs, TitlesDropH5OnlyWhenATranslationExists) {
    // "_H5" is dropped only when the remaining code has a title; an unknown code is returned
    // whole, suffix included.
    EXPECT_EQ(store.getTabName("ai_chat_H5"), "AI Chat");
    EXPECT_EQ(store.getTabName("ai_chat"), "AI Chat");
    EXPECT_EQ(store.getTabName("unknown_H5"), "unknown_H5");
    EXPECT_EQ(store.getChinaTabName("ai_chat"), "AI 聊天");
    // With no Chinese title, the code itself is returned.
    EXPECT_EQ(store.getChinaTabName("mail"), "mail");
}

// getTabList lists the profile tabs in order with ids 22AI_0, 22AI_1 and so on, and turns hidden
// "1" into 1. A device tab named by displayName follows, with no url.
TEST_F(Tabs, ProfileTabsThenTheDeviceTabWithoutAddress) {
    setModel(22);
    cloudTabs(json::array({{{"tabName", "ai_chat"}, {"url", "https://a.test"}},
                           {{"tabName", "mail"}, {"url", "https://m.test"}, {"hidden", "1"}}}));
    auto rows = store.getTabList();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].tabName, "AI 聊天");
    EXPECT_EQ(rows[0].tabCode, "ai_chat");
    EXPECT_EQ(rows[0].other, "ai_chat");
    EXPECT_EQ(rows[0].tabId, "22AI_0");
    EXPECT_EQ(rows[1].tabId, "22AI_1");
    EXPECT_EQ(rows[1].hidden, 1);
    EXPECT_EQ(rows[2].tabName, "Mouse X");
    EXPECT_EQ(rows[2].tabCode, "Mouse X");
    EXPECT_FALSE(rows[2].url);
}

// Known tabIds update their stored row but keep its stored name ("x" and "y" are ignored), while
// new rows keep the page's name. A row the page omits is deleted, a repeated tabId keeps only its
// first occurrence (the a.test url, not the later one), and rows are stored in the page's order.
TEST_F(Tabs, PageListsMatchRowsByTabIdAddAndDropRows) {
    setModel(22);
    cloudTabs(json::array({{{"tabName", "ai_chat"}, {"url", "https://a.test"}},
                           {{"tabName", "mail"}, {"url", "https://m.test"}}}));
    // First save: the profile's rows as the page was shown them, mark kept as a list.
    store.updateAiList(json::array(
        {{{"tabName", "A"}, {"tabId", "22AI_0"}, {"url", "https://a.test"}, {"hidden", 1}},
         {{"tabName", "B"}, {"tabId", "22AI_1"}, {"url", "https://m.test"}}}));
    auto stored = store.getFmdbCurrentDeviceTabList();
    ASSERT_EQ(names(stored), (std::vector<std::string>{"AI 聊天", "mail"}));
    EXPECT_EQ(stored[0].hidden, 1);
    EXPECT_EQ(stored[1].tabId, "22AI_1");

    // Three rows: the two known ones update theirs, the third is new with a 20..100 id.
    store.updateAiList(json::array(
        {{{"tabName", "x"}, {"tabId", "22AI_0"}, {"url", "https://a2.test"}, {"hidden", 0}},
         {{"tabName", "y"}, {"tabId", "22AI_1"}, {"url", "https://b2.test"}, {"edited", 1}},
         {{"tabName", "C"}, {"tabId", "22AI_7"}, {"url", "https://c.test"},
          {"mark", {"TypingEnter", "X"}}}}));
    stored = store.getFmdbCurrentDeviceTabList();
    ASSERT_EQ(names(stored), (std::vector<std::string>{"AI 聊天", "mail", "C"}));
    EXPECT_EQ(stored[0].url, "https://a2.test");
    EXPECT_EQ(stored[0].hidden, 0);
    EXPECT_EQ(stored[1].edited, 1);
    EXPECT_EQ(stored[2].mark, (std::vector<std::string>{"TypingEnter", "X"}));
    std::smatch m;
    ASSERT_TRUE(std::regex_match(*stored[2].tabId, m, std::regex("22AI_([0-9]+)")));
    int n = std::stoi(m[1]);
    EXPECT_GE(n, 20);
    EXPECT_LE(n, 100);

    // A list that omits a stored row removes it; the same row twice is stored once.
    store.updateAiList(json::array({{{"tabId", stored[2].tabId.value()}, {"url", "https://c.test"}},
                                    {{"tabId", "22AI_0"}, {"url", "https://a.test"}},
                                    {{"tabId", "22AI_0"}, {"url", "https://evil.test"}}}));
    stored = store.getFmdbCurrentDeviceTabList();
    EXPECT_EQ(names(stored), (std::vector<std::string>{"C", "AI 聊天"}));
    EXPECT_EQ(stored[1].url, "https://a.test");
}

// The profile of the tab navigation page's tests: one partner tab signed with "Tovel".
const json kThreeTabs = json::array(
    {{{"tabName", "chat"}, {"url", "https://chat.test/"}},
     {{"tabName", "tovel"}, {"url", "https://tovel.test/ai"}, {"encryptParam", "Tovel"}},
     {{"tabName", "stranger"}, {"url", "https://stranger.test/"}}});

class TabPage : public Tabs {
  protected:
    // What the tab navigation page does: read the list, change it, send it back whole.
    void pageSaves(DeviceConfigManger& on, const std::function<void(json&)>& edit) {
        // Each row is renamed the way the page shows it and serialised back, so the save carries
        // exactly what a page could have sent.
        json list = json::array();
        for (DeviceConfigModel row : on.getAiList()) {
            row.tabName = on.getTabName(row.tabName.value_or(""));
            list.push_back(model::toJson(row));
        }
        edit(list);
        on.updateAiList(list);
    }
    static void move(json& list, const std::string& code, size_t to) {
        // The row is erased before insertion, so "to" indexes the shortened list; with three rows,
        // moving the last row to 1 puts it second. An absent code fails the test.
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i]["tabCode"] == code) {
                json row = list[i];
                list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
                list.insert(list.begin() + static_cast<std::ptrdiff_t>(to), row);
                return;
            }
        FAIL() << code;
    }
    static void hide(json& list, const std::string& code, int hidden) {
        for (auto& row : list)
            if (row["tabCode"] == code) row["hidden"] = hidden;
    }
    // "code url hidden scheme" of each row, in order.
    static std::vector<std::string> summary(const std::vector<DeviceConfigModel>& rows) {
        std::vector<std::string> out;
        for (const auto& r : rows)
            out.push_back(fmt::format("{} {} {} {}", r.tabCode.value_or("-"), r.url.value_or("-"),
                                      r.hidden, r.encryptParam.value_or("-")));
        return out;
    }
};

// Each step starts from the rows the previous step left behind. After each save, a second manager
// over the reopened file must return the same rows followed by the device tab, hence 4. Only the
// row coded "tovel" signs into a data= address, and each name comes back equal to its code because
// these codes have no title.
TEST_F(TabPage, ReorderAndHideKeepEachRowWholeInThePagesOrderAcrossRestarts) {
    setModel(22);
    cloudTabs(kThreeTabs);
    const std::string chat = "chat https://chat.test/", tovel = "tovel https://tovel.test/ai",
                      stranger = "stranger https://stranger.test/";
    const struct {
        const char* what;
        std::function<void(json&)> edit;
        std::vector<std::string> expected;
    } steps[] = {
        {"first save: hide Tovel, move Stranger up",
         [](json& l) {
             hide(l, "tovel", 1);
             move(l, "stranger", 1);
         },
         {chat + " 0 -", stranger + " 0 -", tovel + " 1 Tovel"}},
        {"reorder only", [](json& l) { move(l, "tovel", 0); },
         {tovel + " 1 Tovel", chat + " 0 -", stranger + " 0 -"}},
        {"hide only", [](json& l) { hide(l, "stranger", 1); },
         {tovel + " 1 Tovel", chat + " 0 -", stranger + " 1 -"}},
        {"reorder and hide",
         [](json& l) {
             hide(l, "tovel", 0);
             hide(l, "chat", 1);
             move(l, "chat", 2);
         },
         {tovel + " 0 Tovel", stranger + " 1 -", chat + " 1 -"}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        pageSaves(store, step.edit);
        EXPECT_EQ(summary(store.getAiList()), step.expected);

        // A restart: another store over the same database file.
        GDMSqliteOperation reopened(home.root() / "tabs.sqlite");
        DeviceConfigManger again(session, defaults, home.root() / "resources");
        again.setDataBase(&reopened);
        auto rows = again.getTabList();
        ASSERT_EQ(rows.size(), 4u);
        rows.pop_back();  // the device tab
        EXPECT_EQ(summary(rows), step.expected);
        for (const auto& row : rows) {
            // Names and signing stay with their address.
            const std::string signedUrl = again.getUrl(*row.url, row.encryptParam);
            EXPECT_EQ(signedUrl.starts_with("https://tovel.test/ai?data="),
                      row.tabCode == "tovel")
                << signedUrl;
            EXPECT_EQ(row.tabName, row.tabCode);
        }
    }
}

// The page cannot grant or change a signing scheme. A new row keeps its address but loses its
// scheme, a scheme added to an unsigned row is ignored, and the signed row keeps Tovel whatever
// the page sends. laterSave makes the edit land on rows already stored rather than on the first
// save. The final check covers the fourth row of getTabList, which is the new row in the first
// case and the device tab in the others.
TEST_F(TabPage, APageNeverSetsTheSigning) {
    const std::string chat = "chat https://chat.test/ 0 -", tovel = "tovel https://tovel.test/ai 0 Tovel",
                      stranger = "stranger https://stranger.test/ 0 -";
    const struct {
        const char* what;
        bool laterSave;
        std::function<void(json&)> edit;
        std::vector<std::string> expected;
    } cases[] = {
        {"a new row with a scheme", false,
         [](json& l) {
             l.push_back({{"tabName", "x"}, {"url", "https://attacker.test/collect?a=1"},
                          {"encryptParam", "Brelle"}});
         },
         {chat, tovel, stranger, "- https://attacker.test/collect?a=1 0 -"}},
        {"a scheme on an unsigned row", true, [](json& l) { l[0]["encryptParam"] = "Tovel"; },
         {chat, tovel, stranger}},
        {"another scheme on the signed row", false,
         [](json& l) { l[1]["encryptParam"] = "Brelle"; }, {chat, tovel, stranger}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Emptying the table per case makes every case start from the profile again.
        db.cleanTableWithtableName(DeviceConfigManger::kTabTable);
        setModel(22);
        cloudTabs(kThreeTabs);
        if (c.laterSave) pageSaves(store, [](json&) {});
        pageSaves(store, c.edit);
        EXPECT_EQ(summary(store.getFmdbCurrentDeviceTabList()), c.expected) << "as stored";
        EXPECT_EQ(summary(store.getAiList()), c.expected) << "after a refresh";
        EXPECT_EQ(store.getUrl("https://attacker.test/collect?a=1", store.getTabList()[3].encryptParam),
                  "https://attacker.test/collect?a=1");
    }
}

TEST_F(TabPage, TheSignedRowKeepsItsSigningOnlyOnTheOriginItCameWith) {
    const struct {
        const char* url;
        bool stillSigned;
    } cases[] = {
        {"https://attacker.test/collect", false},
        {"https://tovel.test.attacker.test/ai", false},
        {"http://tovel.test/ai", false},
        {"https://tovel.test:8443/ai", false},
        {"javascript:alert(1)", false},
        {"", false},
        // Read apart by GLib and the engine: userinfo, backslashes, escapes, blanks.
        {"http://attacker.test\\@tovel.test/ai", false},
        {"https://attacker.test\\@tovel.test/ai", false},
        {"https://attacker.test@tovel.test/ai", false},
        {"https://tovel.test\\@attacker.test/ai", false},
        {"https://tovel.test/ai\\..\\..\\x", false},
        {"https://tovel%2etest/ai", false},
        {"https://%74ovel.test/ai", false},
        {"https://tovel.test/a\ti", false},
        {"https://tovel.test/a i", false},
        {"https:\\\\tovel.test/ai", false},
        {"https://tovel.test:443/other", false},
        {"https://tovel.test", false},
        {"HTTPS://TOVEL.test/other?x=1", true},
        {"https://tovel.test/ai", true},
    };
    for (bool laterSave : {false, true})
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << c.url << (laterSave ? ", later save" : ", first save"));
            db.cleanTableWithtableName(DeviceConfigManger::kTabTable);
            setModel(22);
            cloudTabs(kThreeTabs);
            if (laterSave) pageSaves(store, [](json&) {});
            pageSaves(store, [&](json& l) { l[1]["url"] = c.url; });
            for (const auto& rows : {store.getFmdbCurrentDeviceTabList(), store.getAiList()}) {
                ASSERT_EQ(rows.size(), 3u);
                EXPECT_EQ(rows[1].url, c.url);
                EXPECT_EQ(rows[1].encryptParam, c.stillSigned ? std::optional<std::string>("Tovel")
                                                               : std::nullopt);
            }
        }
}

TEST_F(Tabs, NewIdsStayUniqueWhenMoreRowsArriveThanRandomNumbers) {
    setModel(7);
    // The first save stores one row. The following list carries no tabIds, so all of its rows are
    // treated as new, more of them than the 81 numbers from 20 to 100, yet the 100 stored ids must
    // all differ.
    store.updateAiList(json::array({{{"tabName", "T0"}}}));
    // 99 new rows and only 81 numbers from 20 to 100: ids must still differ.
    json list = json::array();
    for (int i = 0; i < 100; ++i) list.push_back({{"tabName", "T" + std::to_string(i)}});
    store.updateAiList(list);
    auto rows = db.selectAllDataBaseWithtableName<DeviceConfigModel>(DeviceConfigManger::kTabTable);
    EXPECT_EQ(rows.size(), 100u);
    std::set<std::string> ids;
    for (const auto& r : rows) ids.insert(r.tabId.value_or(""));
    EXPECT_EQ(ids.size(), rows.size());
}

TEST_F(Tabs, HostileListsStoreOnlyTheirObjectsAndLongOnesAreCut) {
    setModel(22);
    cloudTabs(json::array({{{"tabName", "ai_chat"}, {"url", "https://a.test"}}}));
    // Entries that are not objects are skipped. A non-string url such as 5 is stored as "5", a
    // tabId that is an object is disregarded (the row counts as new), and hidden "1" becomes 1.
    // The rows keep the list's order.
    store.updateAiList(json::parse(
        R"([1, "x", null, [], {"tabId": {"a": 1}, "tabName": "odd", "url": 5},
            {"tabId": "22AI_0", "url": "https://a.test", "hidden": "1"}])"));
    auto stored = store.getFmdbCurrentDeviceTabList();
    ASSERT_EQ(names(stored), (std::vector<std::string>{"odd", "AI 聊天"}));
    EXPECT_EQ(stored[0].url, "5");
    EXPECT_EQ(stored[1].hidden, 1);

    // Far more rows than a window can hold as pages: the first ones, each with its own id.
    json list = json::array();
    for (int i = 0; i < 20000; ++i) list.push_back({{"tabName", "T" + std::to_string(i)}});
    // Only the first kMaxPageTabs rows are kept; with T99 as the last, the limit is 100 rows.
    store.updateAiList(list);
    auto rows = db.selectAllDataBaseWithtableName<DeviceConfigModel>(DeviceConfigManger::kTabTable);
    ASSERT_EQ(rows.size(), DeviceConfigManger::kMaxPageTabs);
    EXPECT_EQ(rows.back().tabName, "T99");
    std::set<std::string> ids;
    for (const auto& r : rows) ids.insert(r.tabId.value_or(""));
    EXPECT_EQ(ids.size(), rows.size());
    // 22AI_0 is the profile's first tab id, which a new row must not take even though this list
    // omits that tab.
    EXPECT_FALSE(ids.count("22AI_0")) << "no new row takes the profile's id";
}

// Rows belong to a device number, so model 5's row survives model 22's saves. Repeated getAiList
// calls add nothing: the table holds 4 rows, one for model 5 and three for model 22. The page's
// edited url outlives each refresh.
TEST_F(Tabs, RewritesTouchOnlyTheCurrentModelAndRefreshDoesNotDuplicate) {
    setModel(5);
    store.updateAiList(json::array({{{"tabName", "other model"}}}));
    setModel(22);
    cloudTabs(json::array({{{"tabName", "ai_chat"}, {"url", "https://profile.test"}},
                           {{"tabName", "mail"}, {"url", "https://mail.test"}}}));
    store.updateAiList(json::array(
        {{{"tabName", "ai_chat"}, {"tabId", "22AI_0"}, {"url", "https://edited.test"}},
         {{"tabName", "mail"}, {"tabId", "22AI_1"}, {"url", "https://mail.test"}},
         {{"tabName", "extra"}, {"url", "https://extra.test"}}}));

    for (int refresh = 0; refresh < 3; ++refresh) {
        auto rows = store.getAiList();
        ASSERT_EQ(rows.size(), 3u);
        EXPECT_EQ(rows[0].url, "https://edited.test");  // the page's edit survives a refresh
        EXPECT_EQ(rows[0].tabName, "AI 聊天");
        EXPECT_EQ(rows[2].tabName, "extra");
    }
    EXPECT_EQ(
        db.selectAllDataBaseWithtableName<DeviceConfigModel>(DeviceConfigManger::kTabTable).size(),
        4u);
    setModel(5);
    EXPECT_EQ(names(store.getFmdbCurrentDeviceTabList()),
              (std::vector<std::string>{"other model"}));

    // A tab the profile gains later joins the stored ones at the end.
    setModel(22);
    cloudTabs(json::array({{{"tabName", "ai_chat"}, {"url", "https://profile.test"}},
                           {{"tabName", "mail"}, {"url", "https://mail.test"}},
                           {{"tabName", "news"}, {"url", "https://news.test"}}}));
    // A tab newly added to the profile is appended after the stored rows, including the page's own
    // extra row.
    EXPECT_EQ(names(store.getAiList()), (std::vector<std::string>{"AI 聊天", "mail", "extra", "news"}));
}

TEST_F(Tabs, DuplicateTitlesKeepTheLastAndHiddenTabsOffUseTheProfile) {
    setModel(22);
    // Rows are inserted directly with repeated names to reproduce duplicates the store itself
    // would not write.
    db.createTableWithtableName<DeviceConfigModel>(DeviceConfigManger::kTabTable);
    for (const char* name : {"A", "B", "A"}) {
        DeviceConfigModel row;
        row.deviceNumer = 22;
        row.tabName = name;
        db.insertDataBaseWithtableName(DeviceConfigManger::kTabTable, row);
    }
    auto rows = store.getFmdbCurrentDeviceTabList();
    // For duplicate names the last row wins, taking its place in the order: A, B, A becomes B, A.
    EXPECT_EQ(names(rows), (std::vector<std::string>{"B", "A"}));

    // With showHiddenTab false, getAiList lists the profile's tabs rather than the stored rows.
    cloudTabs(json::array({{{"tabName", "mail"}}}), /*showHidden=*/false);
    EXPECT_EQ(names(store.getAiList()), (std::vector<std::string>{"mail"}));
}

}  // namespace
}  // namespace mivora::test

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

const std::string kTovelSalt = "TESTSALT123";
const std::string kValdorSalt = "ABCDEFGHIJKLMNOP";
const std::string kBrelleKey = "k3yK3yk3yK3yk3yK";
const std::string kBrelleToken = "aaa.bbb.ccc";

class Tabs : public ProfileFixture {
  protected:
    Tabs() : db(home.root() / "tabs.sqlite") {
        store.setDataBase(&db);
        auto& s = ServiceSettings::shared();
        s.set(keys::kTovelSalt, kTovelSalt);
        s.set(keys::kValdorSalt, kValdorSalt);
        s.set(keys::kBrelleKey, kBrelleKey);
        s.set(keys::kBrelleToken, kBrelleToken);
        store.setTitleTables(
            [] {
                return json{{"ai_chat", "AI Chat"}, {"mail", "Mail"}};
            },
            [] {
                return json{{"ai_chat", "AI 聊天"}};
            });
    }
    ~Tabs() override {
        for (const char* k :
             {keys::kTovelSalt, keys::kValdorSalt, keys::kBrelleKey, keys::kBrelleToken})
            ServiceSettings::shared().set(k, "");
    }

    // The cloud configuration of the current model: its tabs and the showHiddenTab flag.
    void cloudTabs(const json& tabs, bool showHidden = true) {
        auto model = std::make_shared<CloudDeviceModel>();
        model::fromJson(
            json{{"deviceTabs", tabs},
                 {"driverSetting", {{"showHiddenTab", showHidden}, {"displayName", "Mouse X"}}}},
            *model);
        session.deviceModel = model;
    }

    std::vector<std::string> names(const std::vector<DeviceConfigModel>& rows) {
        std::vector<std::string> out;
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
    EXPECT_EQ(store.getTabName("ai_chat_H5"), "AI Chat");
    EXPECT_EQ(store.getTabName("ai_chat"), "AI Chat");
    EXPECT_EQ(store.getTabName("unknown_H5"), "unknown_H5");
    EXPECT_EQ(store.getChinaTabName("ai_chat"), "AI 聊天");
    EXPECT_EQ(store.getChinaTabName("mail"), "mail");
}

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

TEST_F(Tabs, PageListsMergeByPositionAddAndDropRows) {
    setModel(22);
    cloudTabs(json::array({{{"tabName", "ai_chat"}, {"url", "https://a.test"}},
                           {{"tabName", "mail"}, {"url", "https://m.test"}}}));
    // First save: stored as the page sent it, mark kept as a list.
    store.updateAiList(
        json::array({{{"tabName", "A"}, {"url", "https://a.test"}, {"mark", {"TypingEnter", "X"}}},
                     {{"tabName", "B"}, {"url", "https://b.test"}}}));
    auto stored = store.getFmdbCurrentDeviceTabList();
    ASSERT_EQ(names(stored), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(stored[0].mark, (std::vector<std::string>{"TypingEnter", "X"}));
    EXPECT_EQ(stored[1].tabId, "22AI_1");

    // Three rows: the first two update the stored ones, the third is new with a 20..100 id.
    store.updateAiList(json::array({{{"tabName", "A"}, {"url", "https://a2.test"}, {"hidden", 1}},
                                    {{"tabName", "B"}, {"url", "https://b2.test"}, {"edited", 1}},
                                    {{"tabName", "C"}, {"url", "https://c.test"}}}));
    stored = store.getFmdbCurrentDeviceTabList();
    ASSERT_EQ(names(stored), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(stored[0].url, "https://a2.test");
    EXPECT_EQ(stored[0].hidden, 1);
    EXPECT_EQ(stored[1].edited, 1);
    std::smatch m;
    ASSERT_TRUE(std::regex_match(*stored[2].tabId, m, std::regex("22AI_([0-9]+)")));
    int n = std::stoi(m[1]);
    EXPECT_GE(n, 20);
    EXPECT_LE(n, 100);

    // A list that omits a stored row removes it.
    store.updateAiList(json::array({{{"tabName", "A"}}}));
    EXPECT_EQ(names(store.getFmdbCurrentDeviceTabList()), (std::vector<std::string>{"A"}));
}

TEST_F(Tabs, NewIdsStayUniqueWhenMoreRowsArriveThanRandomNumbers) {
    setModel(7);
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

TEST_F(Tabs, RewritesTouchOnlyTheCurrentModelAndRefreshDoesNotDuplicate) {
    setModel(5);
    store.updateAiList(json::array({{{"tabName", "other model"}}}));
    setModel(22);
    cloudTabs(json::array({{{"tabName", "ai_chat"}, {"url", "https://profile.test"}},
                           {{"tabName", "mail"}, {"url", "https://mail.test"}}}));
    store.updateAiList(json::array({{{"tabName", "ai_chat"}, {"url", "https://edited.test"}},
                                    {{"tabName", "mail"}, {"url", "https://mail.test"}},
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
}

TEST_F(Tabs, DuplicateTitlesKeepTheLastAndHiddenTabsOffUseTheProfile) {
    setModel(22);
    db.createTableWithtableName<DeviceConfigModel>(DeviceConfigManger::kTabTable);
    for (const char* name : {"A", "B", "A"}) {
        DeviceConfigModel row;
        row.deviceNumer = 22;
        row.tabName = name;
        db.insertDataBaseWithtableName(DeviceConfigManger::kTabTable, row);
    }
    auto rows = store.getFmdbCurrentDeviceTabList();
    EXPECT_EQ(names(rows), (std::vector<std::string>{"B", "A"}));

    cloudTabs(json::array({{{"tabName", "mail"}}}), /*showHidden=*/false);
    EXPECT_EQ(names(store.getAiList()), (std::vector<std::string>{"mail"}));
}

}  // namespace
}  // namespace mivora::test

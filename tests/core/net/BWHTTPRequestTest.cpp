/*
 * Tests the cloud request layer against local loopback servers. It covers the host race that sets
 * the base URL and address, the path, method, query and body of each API call, and the split
 * between service errors (delivered as replies) and transport errors (delivered as failures). It
 * also covers a TLS relay signed by a test authority, the local chat service, signed general
 * translation and the OCR token cycle. Every request is asynchronous: each test spins the main
 * loop until its callbacks fire. The fixture installs a SoupHttpClient as the shared client and
 * restores the shared singletons afterwards.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <set>

#include "core/Coding.h"
#include "core/HXUserInfoData.h"
#include "core/language/LanguageManger.h"
#include "core/net/BWHTTPRequest.h"
#include "core/net/HXHttpRequestManager.h"
#include "core/net/ResultCode.h"
#include "core/net/ServiceKeys.h"
#include "core/storage/ServiceSettings.h"
#include "platform/linux/SoupHttpClient.h"
#include "platform/linux/SoupTls.h"
#include "support/LoopbackServer.h"
#include "support/TempHome.h"
#include "support/TestCertificateAuthority.h"

namespace mivora::test {
namespace {

using nlohmann::json;
namespace keys = service_keys;

// Shared state of these tests: the service settings, the session record, the base URL and the
// shared client all go back to empty afterwards.
class CloudRequests : public ::testing::Test {
  protected:
    // Requests go through HttpClient's shared pointer. The client is a fixture member, so the
    // pointer stays valid until TearDown clears it.
    void SetUp() override { HttpClient::setShared(&client); }
    void TearDown() override {
        HttpClient::setShared(nullptr);
        for (const auto& k : touched) ServiceSettings::shared().set(k, "");
        // 30 seconds is restored because the race test lowers the timeout to 2.
        BWHTTPRequest::setRequestTimeout(30);
        HXHttpRequestManager::sharedHXHttpRequestManager().setBaseUrl(std::nullopt);
        HXUserInfoData::sharedHXUserInfoData().ipAddress.reset();
        HXUserInfoData::sharedHXUserInfoData().setMouseInfoItem(nullptr);
    }
    // Every setting changed through this helper is recorded so TearDown can blank it. Calling
    // ServiceSettings directly would leave the value behind for later tests.
    void set(const std::string& key, const std::string& value) {
        ServiceSettings::shared().set(key, value);
        touched.push_back(key);
    }

    struct Result {
        std::optional<json> reply;
        std::optional<HttpFailure> failure;
        // runMainLoopUntil polls this. Either callback firing ends the wait.
        bool done() const { return reply || failure; }
    };
    // The callbacks hold r by reference. Each test waits for done() before r goes out of scope or
    // is reassigned.
    BWHTTPRequest::Success into(Result& r) {
        return [&r](const json& v) { r.reply = v; };
    }
    BWHTTPRequest::Failure failInto(Result& r) {
        return [&r](const HttpFailure& f) { r.failure = f; };
    }

    TempHome home;
    SoupHttpClient client;
    std::vector<std::string> touched;
};

// The probe body is {"rc":…,"msg":…}, served after delay seconds. msg carries the address the race
// stores in ipAddress.
ServedReply probe(int rc, const std::string& msg, double delay) {
    ServedReply r = ServedReply::json(json{{"rc", rc}, {"msg", msg}}.dump());
    r.delay = delay;
    return r;
}

TEST_F(CloudRequests, RaceTakesTheFastestRcZeroHostAndFallsBackWhenNoneAnswers) {
    struct Host {
        std::optional<ServedReply> reply;  // none: nothing listens
        bool bare = false;                 // a host name without a scheme
    };
    struct Case {
        const char* name;
        std::vector<Host> hosts;
        // winner indexes hostSettings for the expected base URL; -1 means the fallback, the third
        // host. ip is the expected ipAddress, nullopt when it stays unset.
        int winner;  // index, or -1 for the fallback
        std::optional<std::string> ip;
    };
    ServedReply silent;
    silent.silent = true;
    // rc is a string here, so a textual "0" must also count as rc 0.
    ServedReply textZero = ServedReply::json(R"({"rc":"0","msg":"4.4.4.4"})");
    // The probe goes over plain HTTP: whoever answers it gets 64 KiB, not the API's 4 MiB.
    ServedReply padded = ServedReply::json(
        json{{"rc", 0}, {"msg", "5.5.5.5"}, {"pad", std::string(64 * 1024, 'p')}}.dump());
    const Case cases[] = {
        {"fastest rc 0 wins; rc 1 never wins but sets the address",
         {{probe(0, "1.1.1.1", 1.2)}, {probe(0, "2.2.2.2", 0.05)}, {probe(1, "3.3.3.3", 0.6)}},
         1,
         "1.1.1.1"},
        {"bare host name is probed over http and used over https",
         {{probe(1, "1.1.1.1", 0)}, {probe(0, "2.2.2.2", 0.6), true}, {std::nullopt}},
         1,
         "2.2.2.2"},
        {"all down: fallback", {{std::nullopt}, {std::nullopt}, {std::nullopt}}, -1, std::nullopt},
        {"a silent host holds the race until the time-out",
         {{silent}, {textZero}, {ServedReply::json("not json")}},
         1,
         "4.4.4.4"},
        {"a probe reply over 64 KiB does not count",
         {{padded}, {probe(0, "2.2.2.2", 0.6)}, {std::nullopt}},
         1,
         "2.2.2.2"},
        {"HTTP 500 with rc 0 does not count",
         {{probe(0, "x", 0)}, {std::nullopt}, {std::nullopt}},
         -1,
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Gaps of half a second or more, so a loaded machine keeps the order of the answers.
        BWHTTPRequest::setRequestTimeout(2.0);
        std::vector<std::unique_ptr<LoopbackServer>> servers;
        std::vector<std::string> hostSettings;
        for (size_t i = 0; i < c.hosts.size(); ++i) {
            auto server = std::make_unique<LoopbackServer>();
            std::string hostPort = server->hostAndPort();
            if (c.hosts[i].reply) {
                ServedReply reply = *c.hosts[i].reply;
                // The HTTP 500 case is chosen by its name prefix. Only the status changes, so an
                // rc 0 body under an error status is what gets tested.
                if (std::string(c.name).starts_with("HTTP 500")) reply.status = 500;
                server->on(BWHTTPRequest::kProbePath, reply);
                // Servers that answer are kept alive until the end of the iteration. A host
                // without a reply lets its server go and gets a closed port instead, so connecting
                // fails.
                servers.push_back(std::move(server));
            } else {
                hostPort = "127.0.0.1:" + std::to_string(LoopbackServer::closedPort());
            }
            // A bare host is stored with no scheme. The expected base URL below then gains https,
            // while the probe goes out over http.
            std::string setting = c.hosts[i].bare ? hostPort : "http://" + hostPort;
            set(keys::kApiHosts[i], setting);
            hostSettings.push_back(setting);
        }
        // The previous case's address and base URL are cleared so each case is judged on its own
        // outcome.
        HXUserInfoData::sharedHXUserInfoData().ipAddress.reset();
        HXHttpRequestManager::sharedHXHttpRequestManager().setBaseUrl(std::nullopt);

        bool completed = false;
        auto start = std::chrono::steady_clock::now();
        BWHTTPRequest::getIpAddressWithSuccess([&] { completed = true; });
        // The callback must not run inside the call: the race finishes only on the main loop.
        EXPECT_FALSE(completed);
        ASSERT_TRUE(runMainLoopUntil([&] { return completed; }));
        std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;

        const std::string& chosen = hostSettings[c.winner < 0 ? 2 : c.winner];
        std::string expected = chosen.find("://") == std::string::npos
                                   ? "https://" + chosen + "/api"
                                   : chosen + "/api";
        EXPECT_EQ(HXHttpRequestManager::sharedHXHttpRequestManager().baseUrl(), expected);
        EXPECT_EQ(HXUserInfoData::sharedHXUserInfoData().ipAddress, c.ip);
        if (std::string(c.name).starts_with("a silent")) {
            // 1.9 rather than 2.0 leaves room for timer slack.
            EXPECT_GE(took.count(), 1.9);
        }
        // A ceiling well above the timeout turns a hung race into a failure instead of a stalled
        // test.
        EXPECT_LT(took.count(), 6.0);
    }
}

// With no API hosts set, the race still completes and leaves the base URL empty. A later API call
// then ends in the failure callback rather than a reply.
TEST_F(CloudRequests, NoHostConfiguredStillCompletesWithoutABaseUrl) {
    bool completed = false;
    BWHTTPRequest::getIpAddressWithSuccess([&] { completed = true; });
    ASSERT_TRUE(runMainLoopUntil([&] { return completed; }));
    EXPECT_FALSE(HXHttpRequestManager::sharedHXHttpRequestManager().baseUrl());

    Result r;
    BWHTTPRequest::getAppUILanguseWithSuccess(into(r), failInto(r));
    ASSERT_TRUE(runMainLoopUntil([&] { return r.done(); }));
    EXPECT_TRUE(r.failure);
}

// All API paths sit under the base URL "/api". Only the firmware comparison goes to the separate
// dev base from kDevApiBaseUrl. Every path answers with the same envelope, so the checks are on
// the request sent, not on reply handling.
TEST_F(CloudRequests, EveryApiRequestHasItsPathParametersAndMethod) {
    LoopbackServer api;
    LoopbackServer dev;
    const json envelope = {{"resp_code", 0}, {"resp_msg", "ok"}, {"datas", 1}};
    auto answer = [&](const ServedRequest&) { return ServedReply::json(envelope.dump()); };
    for (const char* path :
         {"/api/api-product/applicationLanguage/mainAppIdLanguages",
          "/api/api-product/customerProduct/productReleaseStatus",
          "/api/api-product/projectSetting/jsonForDeskTop", "/api/api-product/device/checkDevice",
          "/api/api-product/internationalization/mainAppIdJson",
          "/api/api-product/tabManagement/tabList"})
        api.on(path, answer);
    dev.on("/devapi/api-product/firmwareManagement/compareVersion", answer);
    HXHttpRequestManager::sharedHXHttpRequestManager().setBaseUrl(api.url("/api"));
    set(keys::kDevApiBaseUrl, dev.url("/devapi"));

    // These four fields are the parameters passed to the two device-profile GET calls.
    const BWHTTPRequest::Parameters usb{
        {"model", "22"}, {"vid", "0x1EA7"}, {"pid", "0x0066"}, {"type", "0"}};
    using Call = std::function<void(Result&)>;
    struct Case {
        const char* path;
        const char* method;
        Call call;
        // The expected queries list fields by name. The usb set, given as model, vid, pid, type,
        // is expected as model, pid, type, vid.
        HttpFields query;
        // nullptr marks a GET case whose body is not checked. Only the device check posts a JSON
        // body, equal to its parameters and with an empty query.
        json body;
    };
    const Case cases[] = {
        {"/api/api-product/applicationLanguage/mainAppIdLanguages",
         "GET",
         [&](Result& r) { BWHTTPRequest::getAppUILanguseWithSuccess(into(r), failInto(r)); },
         {{"appId", "Pendra-Destop-H5"}},
         nullptr},
        {"/api/api-product/customerProduct/productReleaseStatus",
         "GET",
         [&](Result& r) {
             BWHTTPRequest::getProductReleaseStatusWithParameters(usb, into(r), failInto(r));
         },
         {{"model", "22"}, {"pid", "0x0066"}, {"type", "0"}, {"vid", "0x1EA7"}},
         nullptr},
        {"/api/api-product/projectSetting/jsonForDeskTop",
         "GET",
         [&](Result& r) {
             BWHTTPRequest::getJsonForDeskTopWithParameters(usb, into(r), failInto(r));
         },
         {{"model", "22"}, {"pid", "0x0066"}, {"type", "0"}, {"vid", "0x1EA7"}},
         nullptr},
        {"/api/api-product/device/checkDevice",
         "POST",
         [&](Result& r) {
             BWHTTPRequest::getDeviceTokenWithParameters(
                 {{"model", "22"}, {"sign", "1700000000000"}, {"sn", "S1"}, {"uuid", "U"}}, into(r),
                 failInto(r));
         },
         {},
         {{"model", "22"}, {"sign", "1700000000000"}, {"sn", "S1"}, {"uuid", "U"}}},
        {"/devapi/api-product/firmwareManagement/compareVersion",
         "GET",
         [&](Result& r) {
             BWHTTPRequest::checkDeviceOtaUpdateWithParameters(
                 {{"model", "22"}, {"firmwareVersion", "1.2"}}, into(r), failInto(r));
         },
         {{"firmwareVersion", "1.2"}, {"model", "22"}},
         nullptr},
        {"/api/api-product/internationalization/mainAppIdJson",
         "GET",
         [&](Result& r) { BWHTTPRequest::getAppMainConfigParameters("de", into(r), failInto(r)); },
         {{"appId", "Pendra-Destop-H5"}, {"languageCode", "de"}},
         nullptr},
        {"/api/api-product/tabManagement/tabList",
         "GET",
         [&](Result& r) {
             BWHTTPRequest::getTabListWithParameters({{"a", "b"}}, into(r), failInto(r));
         },
         {{"a", "b"}},
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        Result r;
        c.call(r);
        ASSERT_TRUE(runMainLoopUntil([&] { return r.done(); }));
        EXPECT_EQ(r.reply, envelope);
        // The dev path is checked on the dev server and every other path on the API server. back()
        // is the request this case just made.
        const auto& seen = (std::string(c.path).starts_with("/dev") ? dev : api).requests().back();
        EXPECT_EQ(seen.path, c.path);
        EXPECT_EQ(seen.method, c.method);
        EXPECT_EQ(seen.query, c.query);
        // rfind at position 0 is a prefix test: every call, GETs included, must send a JSON
        // content type, with any charset suffix allowed.
        EXPECT_EQ(seen.headers.at("content-type").rfind("application/json", 0), 0u);
        if (!c.body.is_null()) {
            EXPECT_EQ(json::parse(seen.body), c.body);
        }
    }
}

// A 200 reply with resp_code "7" still reaches the success callback, and ResultCode::of reads the
// string as 7. A 500 status becomes a failure carrying that status even though its body says
// resp_code 0.
TEST_F(CloudRequests, ServiceErrorsArriveAsRepliesTransportErrorsAsFailures) {
    LoopbackServer api;
    api.on("/api/api-product/applicationLanguage/mainAppIdLanguages",
           ServedReply::json(R"({"resp_code":"7","resp_msg":"no"})"));
    HXHttpRequestManager::sharedHXHttpRequestManager().setBaseUrl(api.url("/api"));
    Result r;
    BWHTTPRequest::getAppUILanguseWithSuccess(into(r), failInto(r));
    ASSERT_TRUE(runMainLoopUntil([&] { return r.done(); }));
    ASSERT_TRUE(r.reply);
    EXPECT_EQ(ResultCode::of(*r.reply, "resp_code", ResultCode::IfAbsent::Failure), 7);

    api.on("/api/api-product/projectSetting/jsonForDeskTop",
           ServedReply::json(R"({"resp_code":0})", 500));
    // r is reset so done() reflects only the second call.
    r = {};
    BWHTTPRequest::getJsonForDeskTopWithParameters({}, into(r), failInto(r));
    ASSERT_TRUE(runMainLoopUntil([&] { return r.done(); }));
    ASSERT_TRUE(r.failure);
    EXPECT_EQ(r.failure->status, 500);
}

// The test authority's CA file is stored in kCaFileSetting. caFileFromSettings builds a second
// client that trusts it, and that client replaces the fixture's as the shared client until
// TearDown. The relay serves a certificate signed by that authority.
TEST_F(CloudRequests, RelayOverHttpsWithTheTestAuthorityCarriesExactlyFiveFields) {
    TestCertificateAuthority ca(home.root());
    set(SoupTls::kCaFileSetting, ca.caFile().string());
    SoupHttpClient trusting(SoupTls::caFileFromSettings());
    HttpClient::setShared(&trusting);
    LoopbackServer relay(ca.serverCertificatePem(), ca.serverKeyPem());
    relay.on(
        "/relay/translate/gTranslateV2",
        ServedReply::json(
            R"({"resp_code":0,"datas":{"data":{"translations":[{"translatedText":"Hallo"}]}}})"));
    set(keys::kTranslateRelayUrl, relay.url("/relay"));
    set(keys::kTranslateApiKey, "relay-key-123");

    Result r;
    BWHTTPRequest::httpGoogleTranslateRequestWithQ("hello", "en", "de", into(r), failInto(r));
    ASSERT_TRUE(runMainLoopUntil([&] { return r.done(); }));
    // The failure's reason is printed when no reply arrives.
    ASSERT_TRUE(r.reply) << r.failure->reason;
    EXPECT_EQ((*r.reply)["datas"]["data"]["translations"][0]["translatedText"], "Hallo");
    ASSERT_EQ(relay.requests().size(), 1u);
    // The source language "en" is not among the five fields: only q, format, model, target and key
    // are sent.
    EXPECT_EQ(json::parse(relay.requests()[0].body), (json{{"q", "hello"},
                                                           {"format", "text"},
                                                           {"model", "base"},
                                                           {"target", "de"},
                                                           {"key", "relay-key-123"}}));

    // Without the relay's address the caller hears "not configured".
    set(keys::kTranslateRelayUrl, "");
    r = {};
    BWHTTPRequest::httpGoogleTranslateRequestWithQ("hello", "en", "de", into(r), failInto(r));
    ASSERT_TRUE(runMainLoopUntil([&] { return r.done(); }));
    ASSERT_TRUE(r.failure);
    // A missing relay address is reported through the failure callback, with "not configured" in
    // its reason.
    EXPECT_NE(r.failure->reason.find("not configured"), std::string::npos);
}

// The chat body carries the device serial as snr, the fixed cmd "voicetext" and the text as data.
// A nullopt text is sent as an empty string.
TEST_F(CloudRequests, LocalChatGetsThreeKeysAndGeneralTranslationIsSigned) {
    LoopbackServer chat;
    chat.on("/api", ServedReply::json(R"({"ok":1})"));
    set(keys::kLocalChatUrl, chat.url("/api"));
    // The serial comes from the mouse item held by the user-info singleton. TearDown clears the
    // item again.
    auto item = std::make_shared<HXMouseInfoItem>();
    item->sn = "SN9";
    HXUserInfoData::sharedHXUserInfoData().setMouseInfoItem(item);
    HXHttpRequestManager::sharedHXHttpRequestManager().sendMessageBots("dictated");
    HXHttpRequestManager::sharedHXHttpRequestManager().sendMessageBots(std::nullopt);
    ASSERT_TRUE(runMainLoopUntil([&] { return chat.requests().size() == 2; }));
    // Two connections: the order of arrival is the server's.
    std::multiset<std::string> bodies;
    for (const auto& req : chat.requests()) bodies.insert(json::parse(req.body).dump());
    EXPECT_EQ(bodies, (std::multiset<std::string>{
                          json{{"snr", "SN9"}, {"cmd", "voicetext"}, {"data", "dictated"}}.dump(),
                          json{{"snr", "SN9"}, {"cmd", "voicetext"}, {"data", ""}}.dump()}));
    // Unlike the API calls, which need only the prefix, this content type is matched exactly,
    // charset included.
    EXPECT_EQ(chat.requests()[0].headers.at("content-type"), "application/json;charset=utf-8");

    // The caller hears whether the service took the text; nothing listening is a failure.
    std::optional<bool> took, refused;
    HXHttpRequestManager::sharedHXHttpRequestManager().sendMessageBots(
        "x", [&](bool delivered) { took = delivered; });
    set(keys::kLocalChatUrl, "http://127.0.0.1:1/api");
    HXHttpRequestManager::sharedHXHttpRequestManager().sendMessageBots(
        "y", [&](bool delivered) { refused = delivered; });
    ASSERT_TRUE(runMainLoopUntil([&] { return took && refused; }));
    EXPECT_TRUE(*took);
    EXPECT_FALSE(*refused);

    LoopbackServer general;
    general.on("/api/trans/vip/translate", ServedReply::json(R"({"trans_result":[]})"));
    set(keys::kBaiduTranslateUrl, general.url());
    set(keys::kBaiduTranslateAppId, "20240101000000001");
    set(keys::kBaiduTranslateSecret, "secretsecretsecret12");
    Result r;
    // The text holds '+' and '=' so that form encoding must round-trip them; the signature uses
    // the raw text.
    BWHTTPRequest::httpBaiduTranslateRequestWithQ("a+b=c", "en", "zh", into(r), failInto(r));
    ASSERT_TRUE(runMainLoopUntil([&] { return r.done(); }));
    ASSERT_TRUE(r.reply);
    HttpFields form = HttpClient::decodeFields(general.requests()[0].body);
    std::map<std::string, std::string> fields(form.begin(), form.end());
    EXPECT_EQ(fields["q"], "a+b=c");
    // The salt is a decimal number from 500 to 1000. It is part of the signed string, so the sign
    // is rebuilt from the salt that was sent.
    int salt = std::stoi(fields["salt"]);
    EXPECT_GE(salt, 500);
    EXPECT_LE(salt, 1000);
    EXPECT_EQ(fields["sign"],
              coding::hx_md5("20240101000000001a+b=c" + fields["salt"] + "secretsecretsecret12"));
}

// The OCR handler accepts only the current value of valid as its access_token query. Anything else
// gets error 110. Each token fetch increments tokens and hands out "tok<N>", so the count shows
// how many fetches the client made.
TEST_F(CloudRequests, OcrFetchesAMissingTokenAndRenewsARefusedOne) {
    LoopbackServer ocr;
    int tokens = 0;
    std::string valid = "tok1";  // the token the service accepts now
    ocr.on("/oauth/2.0/token", [&](const ServedRequest&) {
        ++tokens;
        return ServedReply::json(json{{"access_token", "tok" + std::to_string(tokens)}}.dump());
    });
    ocr.on("/rest/2.0/ocr/v1/general_basic", [&](const ServedRequest& r) {
        if (r.query != HttpFields{{"access_token", valid}})
            return ServedReply::json(R"({"error_code":110,"error_msg":"Access token invalid"})");
        return ServedReply::json(R"({"words_result":[{"words":"hi"}]})");
    });
    set(keys::kOcrServiceUrl, ocr.url());
    set(keys::kOcrApiKey, "id24");
    set(keys::kOcrSecretKey, "secret32");
    auto& language = LanguageManger::sharedLanguageManger();
    // LanguageManger keeps the token between calls. Starting with none forces the first call to
    // fetch one.
    language.setAccessToken(std::nullopt);
    language.setOrcFromLanguage("auto");

    // No token held: one is fetched first.
    Result r;
    BWHTTPRequest::baiduCharacterRecognitionWithImageUrlcode("iVBO+/w==", into(r), failInto(r));
    ASSERT_TRUE(runMainLoopUntil([&] { return r.done(); }));
    ASSERT_TRUE(r.reply);
    EXPECT_EQ((*r.reply)["words_result"][0]["words"], "hi");
    EXPECT_EQ(tokens, 1);
    const auto& first = ocr.requests()[0];
    // The token fetch sends the key and secret as client_credentials in the query and asks for
    // JSON.
    EXPECT_EQ(first.query, (HttpFields{{"grant_type", "client_credentials"},
                                       {"client_id", "id24"},
                                       {"client_secret", "secret32"}}));
    EXPECT_EQ(first.headers.at("accept"), "application/json");
    // With the language "auto" the form sends detect_language=true, and the image text arrives
    // unchanged, '+' and '/' included.
    EXPECT_EQ(HttpClient::decodeFields(ocr.requests().back().body),
              (HttpFields{{"image", "iVBO+/w=="}, {"detect_language", "true"}}));

    // The service no longer takes the held token: a new one is fetched and the request retried.
    valid = "tok2";
    r = {};
    BWHTTPRequest::baiduCharacterRecognitionWithImageUrlcode("iVBO", into(r), failInto(r));
    ASSERT_TRUE(runMainLoopUntil([&] { return r.done(); }));
    ASSERT_TRUE(r.reply);
    EXPECT_EQ((*r.reply)["words_result"][0]["words"], "hi");
    EXPECT_EQ(tokens, 2);
    EXPECT_EQ(language.accessToken(), "tok2");

    // Any other language goes as language_type, unchanged; the held token is used as it is.
    language.setOrcFromLanguage("ENG");
    r = {};
    BWHTTPRequest::baiduCharacterRecognitionWithImageUrlcode("x", into(r), failInto(r));
    ASSERT_TRUE(runMainLoopUntil([&] { return r.done(); }));
    // The count stays at 2: a held, accepted token is reused without a fetch.
    EXPECT_EQ(tokens, 2);
    EXPECT_EQ(HttpClient::decodeFields(ocr.requests().back().body),
              (HttpFields{{"image", "x"}, {"language_type", "ENG"}}));

    // A token that cannot be had is the caller's failure.
    ocr.on("/oauth/2.0/token", ServedReply::json("{}", 500));
    language.setAccessToken(std::nullopt);
    r = {};
    BWHTTPRequest::baiduCharacterRecognitionWithImageUrlcode("x", into(r), failInto(r));
    ASSERT_TRUE(runMainLoopUntil([&] { return r.done(); }));
    EXPECT_TRUE(r.failure);
    // TearDown does not reset LanguageManger, so its language and token are cleared here for later
    // tests.
    language.setOrcFromLanguage(std::nullopt);
    language.setAccessToken(std::nullopt);
}

}  // namespace
}  // namespace mivora::test

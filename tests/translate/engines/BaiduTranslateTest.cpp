/*
 * Tests the BaiduTranslate engine against two loopback servers: one stands in for the translation
 * service, the other for the cloud API that receives a statistics call after each translation. The
 * fixture points the shared settings and request manager at these servers and fixes the salt, so
 * the signed form fields can be compared exactly. The `translate` helper starts a request and
 * turns the main loop until both the completion and the statistics call have arrived. It also
 * checks that the completion runs later on the main loop and runs exactly once.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "core/language/LanguageManger.h"
#include "core/net/BWHTTPRequest.h"
#include "core/net/HXHttpRequestManager.h"
#include "core/net/ServiceKeys.h"
#include "core/storage/ServiceSettings.h"
#include "platform/linux/SoupHttpClient.h"
#include "support/LoopbackServer.h"
#include "support/TempHome.h"
#include "translate/engines/BaiduTranslate.h"

namespace mivora::test {
namespace {

using nlohmann::json;
namespace keys = service_keys;

// Fixed credentials; the expected `sign` in the first test is computed from them and from the
// fixed salt, so changing any of the three changes that value.
constexpr const char* kAppId = "20240101000000001";
constexpr const char* kSecret = "secretsecretsecret12";
constexpr const char* kTranslatePath = "/api/trans/vip/translate";
constexpr const char* kStatisticsPath = "/api/api-product/statistics/save";

// A loopback translation service and cloud API; the shared settings, client and hooks go back
// to their defaults afterwards.
class BaiduLoopback : public ::testing::Test {
  protected:
    // The shared client, salt source and settings are process-wide, so they are set before any
    // request is made and restored in TearDown.
    void SetUp() override {
        HttpClient::setShared(&client);
        // A fixed salt makes the `salt` and `sign` fields the same on every run.
        BWHTTPRequest::setTranslateSaltSource([] { return std::string("777"); });
        auto& settings = ServiceSettings::shared();
        settings.set(keys::kBaiduTranslateUrl, service.url());
        settings.set(keys::kBaiduTranslateAppId, kAppId);
        settings.set(keys::kBaiduTranslateSecret, kSecret);
        HXHttpRequestManager::sharedHXHttpRequestManager().setBaseUrl(cloud.url("/api"));
        // The statistics path always answers success, so every translation's count call finishes
        // and `translate` can wait for it.
        cloud.on(kStatisticsPath, ServedReply::json(R"({"resp_code":0})"));
    }
    // Clears every global that SetUp or a test changed, including the time-out that one test
    // lowers, so later tests start from the defaults.
    void TearDown() override {
        HttpClient::setShared(nullptr);
        BWHTTPRequest::setTranslateSaltSource(nullptr);
        BWHTTPRequest::setRequestTimeout(30);
        // Setting a key to an empty string is how these tests clear it.
        for (const char* key :
             {keys::kBaiduTranslateUrl, keys::kBaiduTranslateAppId, keys::kBaiduTranslateSecret})
            ServiceSettings::shared().set(key, "");
        HXHttpRequestManager::sharedHXHttpRequestManager().setBaseUrl(std::nullopt);
    }

    // The single completion call, unpacked: `calls` counts invocations, and a request yields
    // either `result` or `error`.
    struct Answer {
        int calls = 0;
        std::optional<TranslateResult> result;
        std::optional<TranslateError> error;
    };
    // Translates and turns the main loop until the answer and the statistics call are in.
    Answer translate(const std::string& text, TranslateLanguage from, TranslateLanguage to) {
        Answer answer;
        // Snapshot of the cloud request count, so the wait below ends only after this
        // translation's own statistics call arrives.
        const size_t counted = cloud.requests().size();
        engine->translate(text, from, to, [&answer](auto result, auto error) {
            ++answer.calls;
            answer.result = std::move(result);
            answer.error = std::move(error);
        });
        EXPECT_EQ(answer.calls, 0) << "a request answers on the main loop";
        EXPECT_TRUE(runMainLoopUntil(
            [&] { return answer.calls > 0 && cloud.requests().size() > counted; }));
        // Keeps the loop running 50 ms past the first answer, so a duplicate completion would
        // raise `calls` to 2.
        runMainLoopFor(0.05);  // a second answer would show here
        EXPECT_EQ(answer.calls, 1);
        return answer;
    }

    TempHome home;
    SoupHttpClient client;
    LoopbackServer service;
    LoopbackServer cloud;
    std::shared_ptr<BaiduTranslate> engine = std::make_shared<BaiduTranslate>();
};

// The text mixes `+`, `&`, `=`, CJK and an emoji, so the form encoding must escape every reserved
// character and keep the UTF-8 bytes intact.
TEST_F(BaiduLoopback, SendsSignedFieldsAndCountsTheTextWithoutLoggingCredentials) {
    service.on(kTranslatePath, ServedReply::json(R"({"from":"zh","to":"en","trans_result":[
        {"src":"a+b&c=d 你好😀","dst":"a+b&c=d hello"}]})"));
    const std::string text = "a+b&c=d 你好😀";
    // The log is captured to check both that the translation is printed and that no credential is
    // printed.
    testing::internal::CaptureStdout();
    Answer answer = translate(text, 1, 5);
    const std::string log = testing::internal::GetCapturedStdout();

    ASSERT_EQ(service.requests().size(), 1u);
    const ServedRequest& sent = service.requests()[0];
    EXPECT_EQ(sent.method, "POST");
    HttpFields form = HttpClient::decodeFields(sent.body);
    // Decoding into a map makes the comparison ignore field order.
    std::map<std::string, std::string> fields(form.begin(), form.end());
    EXPECT_EQ(fields,
              (std::map<std::string, std::string>{{"q", text},
                                                  {"from", "auto"},
                                                  {"to", "en"},
                                                  {"appid", kAppId},
                                                  {"salt", "777"},
                                                  {"sign", "84d882dbdb5f31ba989ec3ae80e6be0b"}}));

    ASSERT_TRUE(answer.result);
    EXPECT_FALSE(answer.error);
    EXPECT_EQ(answer.result->text, text);
    EXPECT_EQ(answer.result->from, 1u) << "the caller's source, though \"auto\" was sent";
    EXPECT_EQ(answer.result->to, 5u);
    EXPECT_EQ(answer.result->normalResults, std::vector<std::string>{"a+b&c=d hello"});
    EXPECT_TRUE(answer.result->link.empty());

    // The statistics count UTF-16 code units: the emoji is two.
    ASSERT_EQ(cloud.requests().size(), 1u);
    // Worked count: "a+b&c=d " is 8 units, the two CJK characters are 2 and the emoji is 2, giving
    // 12.
    EXPECT_EQ(json::parse(cloud.requests()[0].body)["total"], 12);

    EXPECT_NE(log.find("划词翻译结果：a+b&c=d hello"), std::string::npos) << log;
    // The app id, the secret and the sign must not appear anywhere in the captured output.
    for (const std::string& secret : {std::string(kAppId), std::string(kSecret),
                                     std::string("84d882dbdb5f31ba989ec3ae80e6be0b")})
        EXPECT_EQ(log.find(secret), std::string::npos) << log;
}

// Each case gets a fresh server, which is destroyed at the end of its iteration. Replies without a
// usable translation give error code 2, and transport failures give code 1.
TEST_F(BaiduLoopback, RepliesAndFailuresReachTheCompletion) {
    struct Case {
        const char* what;
        std::optional<ServedReply> reply;  // none: nothing listens
        std::optional<std::vector<std::string>> translation;
        int errorCode;
        std::string descriptionStart;
    };
    // The reply carries an error code but no `trans_result`, so it lands in the code-2 path and
    // the whole reply is echoed in the description.
    const std::string errorReply = R"({"error_code":"54001","error_msg":"Invalid Sign"})";
    ServedReply stalled;
    stalled.silent = true;
    // With two or more elements, each `dst` is put after a line feed and all are joined into one
    // string, as in "\nfirst\nsecond". A single element gets no line feed.
    const Case cases[] = {
        {"one element", ServedReply::json(R"({"trans_result":[{"dst":"hello"}]})"),
         std::vector<std::string>{"hello"}, 0, ""},
        {"several elements, each after a line feed",
         ServedReply::json(R"({"trans_result":[{"dst":"first"},{"dst":"second"}]})"),
         std::vector<std::string>{"\nfirst\nsecond"}, 0, ""},
        {"no translation in the reply", ServedReply::json(errorReply), std::nullopt, 2,
         "接口异常: " + json::parse(errorReply).dump()},
        {"an empty translation list", ServedReply::json(R"({"trans_result":[]})"), std::nullopt, 2,
         "接口异常: {\"trans_result\":[]}"},
        {"an element without text", ServedReply::json(R"({"trans_result":[{"src":"x"}]})"),
         std::nullopt, 2, "接口异常: "},
        {"HTTP 500", ServedReply::json("{}", 500), std::nullopt, 1, "请求异常: "},
        {"nothing listening", std::nullopt, std::nullopt, 1, "请求异常: "},
        {"a service that never answers", stalled, std::nullopt, 1, "请求异常: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LoopbackServer one;
        if (c.reply) {
            one.on(kTranslatePath, *c.reply);
            ServiceSettings::shared().set(keys::kBaiduTranslateUrl, one.url());
        } else {
            // With no reply configured, the engine is pointed at a port with no listener, so the
            // connection fails.
            ServiceSettings::shared().set(
                keys::kBaiduTranslateUrl,
                "http://127.0.0.1:" + std::to_string(LoopbackServer::closedPort()));
        }
        // Only the stalled service gets a short time-out: a loaded machine may be slow.
        BWHTTPRequest::setRequestTimeout(c.reply && c.reply->silent ? 0.5 : 30);
        const size_t counted = cloud.requests().size();
        Answer answer = translate("hello", 0, 1);
        // The statistics call is sent on success and on every failure alike.
        EXPECT_EQ(cloud.requests().size(), counted + 1) << "counted whatever the outcome";
        if (c.translation) {
            ASSERT_TRUE(answer.result);
            EXPECT_FALSE(answer.error);
            EXPECT_EQ(answer.result->normalResults, *c.translation);
            continue;
        }
        EXPECT_FALSE(answer.result);
        ASSERT_TRUE(answer.error);
        EXPECT_EQ(answer.error->code, c.errorCode);
        const std::string description = answer.error->localizedDescription();
        // `rfind(x, 0) == 0` is a prefix test.
        EXPECT_EQ(description.rfind(c.descriptionStart, 0), 0u) << description;
        EXPECT_NE(description.back(), ' ') << "the reason or the reply follows the type's text";
    }
}

// Uses the overload that takes a display name. The first name in list 3 that maps to a non-empty
// code becomes the target, and the same list id is used for both the name list and the lookup.
TEST_F(BaiduLoopback, ADisplayNameFromTheSettingsListChoosesTheTarget) {
    service.on(kTranslatePath, ServedReply::json(R"({"trans_result":[{"dst":"bonjour"}]})"));
    auto& language = LanguageManger::sharedLanguageManger();
    std::string name, code;
    for (const std::string& candidate : language.getLanguageNameList(3)) {
        code = language.getLanguageValue(3, candidate);
        if (!code.empty()) {
            name = candidate;
            break;
        }
    }
    ASSERT_FALSE(name.empty()) << "the translate-to list ships with the application";
    std::optional<TranslateResult> result;
    // The result is collected from the completion. The wait only checks for a result, because the
    // fixture's `translate` helper does not apply to this overload.
    engine->translate("hello", name, [&](auto r, auto) { result = std::move(r); });
    ASSERT_TRUE(runMainLoopUntil([&] { return result.has_value(); }));
    HttpFields form = HttpClient::decodeFields(service.requests().at(0).body);
    std::map<std::string, std::string> fields(form.begin(), form.end());
    EXPECT_EQ(fields["from"], "auto");
    EXPECT_EQ(fields["to"], code);
    EXPECT_EQ(result->normalResults, std::vector<std::string>{"bonjour"});
    // This overload reports 0 as both languages in the result, while the request itself carries
    // the resolved code.
    EXPECT_EQ(result->from, 0u);
    EXPECT_EQ(result->to, 0u);
}

// Invalid or truncated UTF-8 counts one unit per byte. So "\xff" is 1 and "\xe4\xbd" is 2.
// "\xf0\x9f\x98" is 3. "\xc3(" is 2, because the lone lead byte counts 1 and "(" counts 1.
TEST(BaiduTranslateRequest, Utf16LengthCountsCodeUnits) {
    struct Case {
        std::string text;
        int64_t units;
    };
    const Case cases[] = {
        {"", 0},    {"abc", 3},  {"é", 1},        {"你好", 2},         {"😀", 2},
        {"a😀b", 4}, {"\xff", 1}, {"\xe4\xbd", 2}, {"\xf0\x9f\x98", 3}, {"\xc3(", 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HXHttpRequestManager::utf16Length(c.text), c.units) << c.text;
}

}  // namespace
}  // namespace mivora::test

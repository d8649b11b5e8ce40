#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include "platform/HttpClient.h"
#include "platform/linux/SoupHttpClient.h"
#include "support/LoopbackServer.h"
#include "support/TempHome.h"
#include "support/TestCertificateAuthority.h"

namespace mivora {
namespace {

using test::LoopbackServer;
using test::runMainLoopUntil;
using test::ServedReply;

struct Outcome {
    std::optional<nlohmann::json> json;
    std::optional<HttpReply> reply;
    std::optional<HttpFailure> failure;
    bool finished() const { return json || reply || failure; }
};

Outcome fetchJson(HttpClient& client, const HttpRequest& request, double wait = 5) {
    Outcome out;
    client.fetchJson(
        request, [&](nlohmann::json v) { out.json = std::move(v); },
        [&](HttpFailure f) { out.failure = std::move(f); });
    runMainLoopUntil([&] { return out.finished(); }, wait);
    return out;
}

TEST(HttpClient, GetQueryAndFormBodyArriveFullyEscaped) {
    LoopbackServer server;
    server.on("/echo", ServedReply::json(R"({"ok":true})"));
    SoupHttpClient client;
    const std::string base64 = "a+b/c==";

    HttpRequest get;
    get.url = server.url("/echo?fixed=1");
    get.query = {{"image", base64}, {"q", "x y&z"}};
    EXPECT_EQ(fetchJson(client, get).json, nlohmann::json({{"ok", true}}));

    HttpRequest post;
    post.method = HttpRequest::Method::Post;
    post.url = server.url("/echo");
    post.body = HttpRequest::Body::Form;
    post.form = {{"image", base64}, {"detect_language", "true"}};
    EXPECT_TRUE(fetchJson(client, post).json);

    HttpRequest json = post;
    json.body = HttpRequest::Body::Json;
    json.json = {{"q", "日本"}, {"key", base64}};
    json.headers = {{"Content-Type", "application/json;charset=utf-8"}};
    EXPECT_TRUE(fetchJson(client, json).json);

    ASSERT_EQ(server.requests().size(), 3u);
    const auto& g = server.requests()[0];
    EXPECT_EQ(g.method, "GET");
    EXPECT_EQ(g.rawQuery, "fixed=1&image=a%2Bb%2Fc%3D%3D&q=x%20y%26z");
    const auto& f = server.requests()[1];
    EXPECT_EQ(f.method, "POST");
    EXPECT_EQ(f.headers.at("content-type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(f.body, "image=a%2Bb%2Fc%3D%3D&detect_language=true");
    EXPECT_EQ(HttpClient::decodeFields(f.body),
              (HttpFields{{"image", base64}, {"detect_language", "true"}}));
    const auto& j = server.requests()[2];
    EXPECT_EQ(j.headers.at("content-type"), "application/json;charset=utf-8");
    EXPECT_EQ(nlohmann::json::parse(j.body), json.json);
}

TEST(HttpClient, EveryBadReplyIsAFailureWithAReason) {
    LoopbackServer server;
    std::string deep(200, '[');
    deep += std::string(200, ']');
    ServedReply wrongType = ServedReply::json("{}");
    wrongType.contentType = "application/octet-stream";
    ServedReply noType = ServedReply::json("{}");
    noType.contentType = "";
    server.on("/500", ServedReply::json(R"({"resp_code":0})", 500));
    server.on("/404", ServedReply::json("{}", 404));
    server.on("/type", wrongType);
    server.on("/notype", noType);
    server.on("/bad", ServedReply::json(R"({"resp_code":0)"));
    server.on("/empty", ServedReply::json(""));
    server.on("/deep", ServedReply::json(deep));
    SoupHttpClient client;

    struct Case {
        std::string url;
        int status;
        std::string reasonPart;
    };
    const std::string closed = "http://127.0.0.1:" + std::to_string(LoopbackServer::closedPort());
    const Case cases[] = {
        {server.url("/500"), 500, "500"},           {server.url("/404"), 404, "404"},
        {server.url("/type"), 200, "content type"}, {server.url("/notype"), 200, "content type"},
        {server.url("/bad"), 200, "JSON"},          {server.url("/empty"), 200, "JSON"},
        {server.url("/deep"), 200, "JSON"},         {closed + "/x", 0, ""},
        {"/api-product/no/host", 0, "invalid URL"}, {"file:///etc/passwd", 0, "invalid URL"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        HttpRequest request;
        request.url = c.url;
        Outcome out = fetchJson(client, request);
        EXPECT_FALSE(out.json);
        ASSERT_TRUE(out.failure);
        EXPECT_EQ(out.failure->status, c.status);
        EXPECT_FALSE(out.failure->reason.empty());
        EXPECT_NE(out.failure->reason.find(c.reasonPart), std::string::npos) << out.failure->reason;
    }
}

TEST(HttpClient, AcceptedTypesIgnoreParametersAndMatchWildcards) {
    LoopbackServer server;
    ServedReply html = ServedReply::json(R"({"a":1})");
    html.contentType = "Text/HTML; charset=utf-8";
    ServedReply png = ServedReply::json("\x89PNG");
    png.contentType = "image/png";
    server.on("/html", html);
    server.on("/png", png);
    SoupHttpClient client;

    HttpRequest request;
    request.url = server.url("/html");
    EXPECT_TRUE(fetchJson(client, request).json);

    Outcome out;
    request.url = server.url("/png");
    client.fetchBytes(
        request, [&](HttpReply r) { out.reply = std::move(r); },
        [&](HttpFailure f) { out.failure = std::move(f); });
    runMainLoopUntil([&] { return out.finished(); });
    ASSERT_TRUE(out.reply);
    EXPECT_EQ(out.reply->contentType, "image/png");

    request.acceptedTypes = {"application/json"};
    out = {};
    client.fetchBytes(
        request, [&](HttpReply r) { out.reply = std::move(r); },
        [&](HttpFailure f) { out.failure = std::move(f); });
    runMainLoopUntil([&] { return out.finished(); });
    EXPECT_TRUE(out.failure);
}

TEST(HttpClient, SilentServerIsBoundedByTheTimeOutAndCancelCallsNobody) {
    LoopbackServer server;
    ServedReply silent;
    silent.silent = true;
    ServedReply slow = ServedReply::json("{}");
    slow.delay = 0.2;
    server.on("/silent", silent);
    server.on("/slow", slow);
    SoupHttpClient client;

    HttpRequest request;
    request.url = server.url("/silent");
    request.timeoutSeconds = 0.3;
    auto start = std::chrono::steady_clock::now();
    Outcome out = fetchJson(client, request);
    std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    ASSERT_TRUE(out.failure);
    EXPECT_EQ(out.failure->reason, "timed out");
    EXPECT_GE(took.count(), 0.25);
    EXPECT_LT(took.count(), 3.0);

    int called = 0;
    request.url = server.url("/slow");
    request.timeoutSeconds = 30;
    auto task = client.fetchJson(
        request, [&](nlohmann::json) { ++called; }, [&](HttpFailure) { ++called; });
    task->cancel();
    test::runMainLoopFor(0.4);
    EXPECT_EQ(called, 0);
}

TEST(HttpClient, BytesComeWithProgressAndALimit) {
    LoopbackServer server;
    ServedReply big;
    big.contentType = "application/zip";
    big.body.assign(300 * 1024, 'z');
    server.on("/big", big);
    SoupHttpClient client;

    HttpRequest request;
    request.url = server.url("/big");
    request.acceptedTypes = {};
    uint64_t lastProgress = 0;
    std::optional<uint64_t> total;
    Outcome out;
    client.fetchBytes(
        request, [&](HttpReply r) { out.reply = std::move(r); },
        [&](HttpFailure f) { out.failure = std::move(f); },
        [&](uint64_t received, std::optional<uint64_t> t) {
            EXPECT_GE(received, lastProgress);
            lastProgress = received;
            total = t;
        });
    runMainLoopUntil([&] { return out.finished(); });
    ASSERT_TRUE(out.reply);
    EXPECT_EQ(out.reply->body.size(), big.body.size());
    EXPECT_EQ(lastProgress, big.body.size());
    EXPECT_EQ(total, big.body.size());

    request.maxBytes = 1000;
    out = {};
    client.fetchBytes(
        request, [&](HttpReply r) { out.reply = std::move(r); },
        [&](HttpFailure f) { out.failure = std::move(f); });
    runMainLoopUntil([&] { return out.finished(); });
    ASSERT_TRUE(out.failure);
    EXPECT_EQ(out.failure->reason, "reply too long");
}

TEST(HttpClient, HttpsTrustsTheAuthorityTheSettingNames) {
    test::TempHome home;
    test::TestCertificateAuthority ca(home.root());
    LoopbackServer server(ca.serverCertificatePem(), ca.serverKeyPem());
    server.on("/secure", ServedReply::json(R"({"rc":0})"));
    HttpRequest request;
    request.url = server.url("/secure");
    ASSERT_EQ(request.url.rfind("https://", 0), 0u);

    SoupHttpClient trusting(ca.caFile().string());
    EXPECT_EQ(fetchJson(trusting, request).json, nlohmann::json({{"rc", 0}}));

    SoupHttpClient systemTrust;
    Outcome refused = fetchJson(systemTrust, request);
    EXPECT_TRUE(refused.failure);
    EXPECT_EQ(server.requests().size(), 1u);

    SoupHttpClient unreadable((home.root() / "missing.pem").string());
    Outcome unread = fetchJson(unreadable, request);
    ASSERT_TRUE(unread.failure);
    EXPECT_NE(unread.failure->reason.find("certificate authority"), std::string::npos);
}

}  // namespace
}  // namespace mivora

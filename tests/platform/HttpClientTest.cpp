/*
 * Exercises SoupHttpClient against a LoopbackServer: escaping of queries and form bodies, failure
 * reasons for bad replies, content-type matching, time-outs and cancellation, progress and size
 * caps, choice of certificate authority, redirect rules, and percent-encoding under a Latin-1
 * locale. fetchJson wraps the client's asynchronous call and pumps the main loop until an Outcome
 * holds a JSON value, a reply or a failure, so each test reads as a series of blocking fetches.
 * The server records every request it got, and the tests inspect that log afterwards to see what
 * went over the wire.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <clocale>
#include <cctype>
#include <optional>
#include <string>

#include "core/Coding.h"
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

// Collects whichever callback fired; one fetch is expected to set just one of the three fields.
struct Outcome {
    std::optional<nlohmann::json> json;
    std::optional<HttpReply> reply;
    std::optional<HttpFailure> failure;
    // Serves as the stop condition for the main loop in every fetch below.
    bool finished() const { return json || reply || failure; }
};

// The callbacks capture out by reference, and the loop must run until one of them has fired before
// out is returned.
Outcome fetchJson(HttpClient& client, const HttpRequest& request) {
    Outcome out;
    client.fetchJson(
        request, [&](nlohmann::json v) { out.json = std::move(v); },
        [&](HttpFailure f) { out.failure = std::move(f); });
    // The result of runMainLoopUntil is ignored: when nothing arrives, the returned Outcome has no
    // field set and the caller's checks fail on that.
    runMainLoopUntil([&] { return out.finished(); });
    return out;
}

TEST(HttpClient, GetQueryAndFormBodyArriveFullyEscaped) {
    LoopbackServer server;
    server.on("/echo", ServedReply::json(R"({"ok":true})"));
    SoupHttpClient client;
    // A base64-like value holds '+', '/' and '=', which the checks below require to be escaped in
    // queries and form bodies alike.
    const std::string base64 = "a+b/c==";

    HttpRequest get;
    get.url = server.url("/echo?fixed=1");
    // The query pairs are appended after the query already in url, in the order given; the &
    // inside a value must become %26 rather than act as a separator.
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
    // fixed=1 is kept as written and the added pairs follow it: '+' becomes %2B, '/' becomes %2F,
    // '=' becomes %3D and the space becomes %20.
    EXPECT_EQ(g.rawQuery, "fixed=1&image=a%2Bb%2Fc%3D%3D&q=x%20y%26z");
    const auto& f = server.requests()[1];
    EXPECT_EQ(f.method, "POST");
    EXPECT_EQ(f.headers.at("content-type"), "application/x-www-form-urlencoded");
    // The form body is escaped the same way as the query, and decodeFields turns it back into the
    // original pairs in their original order.
    EXPECT_EQ(f.body, "image=a%2Bb%2Fc%3D%3D&detect_language=true");
    EXPECT_EQ(HttpClient::decodeFields(f.body),
              (HttpFields{{"image", base64}, {"detect_language", "true"}}));
    const auto& j = server.requests()[2];
    // The Content-Type header given explicitly is the one sent with the JSON body, and that body
    // parses back to the same object.
    EXPECT_EQ(j.headers.at("content-type"), "application/json;charset=utf-8");
    EXPECT_EQ(nlohmann::json::parse(j.body), json.json);
}

TEST(HttpClient, EveryBadReplyIsAFailureWithAReason) {
    LoopbackServer server;
    // Although balanced, this reply is expected to fail with a JSON reason because it is nested
    // 200 levels deep.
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
    // Nothing listens on this port, so the connection fails before any HTTP status: status 0 and
    // an empty reason part.
    const std::string closed = "http://127.0.0.1:" + std::to_string(LoopbackServer::closedPort());
    // HTTP errors carry their status and name it in the reason; a status-200 reply can still fail
    // for its content type or its body; a URL with no host or with a non-web scheme fails with
    // status 0.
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
        // An empty reasonPart is found at position 0 of any string, so for the closed-port case
        // only the non-empty check above constrains the reason.
        EXPECT_NE(out.failure->reason.find(c.reasonPart), std::string::npos) << out.failure->reason;
    }
}

TEST(HttpClient, AcceptedTypesIgnoreParametersAndMatchWildcards) {
    LoopbackServer server;
    ServedReply html = ServedReply::json(R"({"a":1})");
    // fetchJson with the default acceptedTypes takes this reply, so matching ignores letter case
    // and the parameter after ';'.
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
    // fetchBytes with the default acceptedTypes takes image/png, and the reply keeps the content
    // type the server sent.
    client.fetchBytes(
        request, [&](HttpReply r) { out.reply = std::move(r); },
        [&](HttpFailure f) { out.failure = std::move(f); });
    runMainLoopUntil([&] { return out.finished(); });
    ASSERT_TRUE(out.reply);
    EXPECT_EQ(out.reply->contentType, "image/png");

    // Narrowing acceptedTypes to JSON makes the same PNG reply a failure.
    request.acceptedTypes = {"application/json"};
    // out is reset so that finished() does not report the previous fetch.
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
    // A silent reply never answers, so only the request's time-out can end the fetch.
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
    // The lower bound leaves 0.05 s of slack below the 0.3 s time-out; the upper bound catches a
    // time-out that was not applied.
    EXPECT_GE(took.count(), 0.25);
    EXPECT_LT(took.count(), 3.0);

    int called = 0;
    request.url = server.url("/slow");
    request.timeoutSeconds = 30;
    auto task = client.fetchJson(
        request, [&](nlohmann::json) { ++called; }, [&](HttpFailure) { ++called; });
    // Cancelling right away, before the 0.2 s delayed reply arrives, must keep both callbacks from
    // running; running the loop for 0.4 s gives that reply time to arrive.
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
    // An empty acceptedTypes list lets the application/zip reply through.
    request.acceptedTypes = {};
    uint64_t lastProgress = 0;
    std::optional<uint64_t> total;
    Outcome out;
    client.fetchBytes(
        request, [&](HttpReply r) { out.reply = std::move(r); },
        [&](HttpFailure f) { out.failure = std::move(f); },
        [&](uint64_t received, std::optional<uint64_t> t) {
            // Progress values never decrease; at the end the last value equals the full 300 KiB
            // body, and the total equals the body size.
            EXPECT_GE(received, lastProgress);
            lastProgress = received;
            total = t;
        });
    runMainLoopUntil([&] { return out.finished(); });
    ASSERT_TRUE(out.reply);
    EXPECT_EQ(out.reply->body.size(), big.body.size());
    EXPECT_EQ(lastProgress, big.body.size());
    EXPECT_EQ(total, big.body.size());

    // The same 300 KiB reply under a 1000-byte cap fails with "reply too long" instead of
    // delivering a shortened body.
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
    // The server presents a certificate issued by the test authority, so its URL starts with
    // https.
    LoopbackServer server(ca.serverCertificatePem(), ca.serverKeyPem());
    server.on("/secure", ServedReply::json(R"({"rc":0})"));
    HttpRequest request;
    request.url = server.url("/secure");
    ASSERT_EQ(request.url.rfind("https://", 0), 0u);

    // A client given the authority's file trusts the server and receives the JSON.
    SoupHttpClient trusting(ca.caFile().string());
    EXPECT_EQ(fetchJson(trusting, request).json, nlohmann::json({{"rc", 0}}));

    // With system trust alone the fetch fails, and the server still logs only one request, the
    // trusting client's, so the refused fetch got no request through.
    SoupHttpClient systemTrust;
    Outcome refused = fetchJson(systemTrust, request);
    EXPECT_TRUE(refused.failure);
    EXPECT_EQ(server.requests().size(), 1u);

    // A CA path that does not exist gives a failure whose reason names the certificate authority.
    SoupHttpClient unreadable((home.root() / "missing.pem").string());
    Outcome unread = fetchJson(unreadable, request);
    ASSERT_TRUE(unread.failure);
    EXPECT_NE(unread.failure->reason.find("certificate authority"), std::string::npos);
}


TEST(HttpClient, RepliesPastTheirCapFailWithoutBeingHeld) {
    LoopbackServer server;
    // Exactly the cap, and one byte more, as JSON texts.
    auto padded = [](size_t size) { return "\"" + std::string(size - 2, 'a') + "\""; };
    // Each padded text counts its two quote characters, so padded(n) is a JSON string exactly n
    // bytes long; for example, padded(5) is three 'a's between quotes.
    server.on("/cap", ServedReply::json(padded(HttpRequest::kReplyBytes)));
    server.on("/over", ServedReply::json(padded(HttpRequest::kReplyBytes + 1)));
    // The reply that once drove the process to gigabytes: 60 MiB of empty objects.
    std::string flood = "[{}";
    flood.reserve(60u << 20);
    while (flood.size() < (60u << 20) - 4) flood += ",{}";
    flood += "]";
    server.on("/flood", ServedReply::json(flood));
    // Frees the test's 60 MiB string once the /flood reply has been built from it.
    flood.clear();
    flood.shrink_to_fit();
    SoupHttpClient client;

    // A null failure means the JSON must arrive. The first two cases pin the default cap: a reply
    // of exactly kReplyBytes passes and one byte more fails.
    struct Case {
        std::string path;
        size_t maxBytes;
        const char* failure;  // none: the reply passes
    } cases[] = {
        {"/cap", HttpRequest{}.maxBytes, nullptr},
        {"/over", HttpRequest{}.maxBytes, "reply too long"},
        {"/flood", HttpRequest{}.maxBytes, "reply too long"},
        {"/over", HttpRequest::kProbeReplyBytes, "reply too long"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path + " with a cap of " + std::to_string(c.maxBytes));
        HttpRequest request;
        request.url = server.url(c.path);
        request.maxBytes = c.maxBytes;
        Outcome out = fetchJson(client, request);
        EXPECT_EQ(out.json.has_value(), c.failure == nullptr);
        if (c.failure) {
            ASSERT_TRUE(out.failure);
            EXPECT_EQ(out.failure->reason, c.failure);
            // The failure keeps the server's status of 200, since it comes from the body's size
            // and not from an HTTP error.
            EXPECT_EQ(out.failure->status, 200);
        }
    }
}

TEST(HttpClient, RedirectsAreFollowedOnlyToTheWebAndNeverFromHttpsToPlainHttp) {
    test::TempHome home;
    test::TestCertificateAuthority ca(home.root());
    LoopbackServer secure(ca.serverCertificatePem(), ca.serverKeyPem());
    LoopbackServer other(ca.serverCertificatePem(), ca.serverKeyPem());
    LoopbackServer plain;
    const std::string answer = R"({"from":"target"})";
    // All three servers return the same answer at /answer, so a followed redirect is recognised by
    // its JSON, and the plain server's log shows which redirects reached it.
    for (LoopbackServer* s : {&secure, &other, &plain}) s->on("/answer", ServedReply::json(answer));
    auto redirect = [](int status, const std::string& location) {
        ServedReply r = ServedReply::json("{}", status);
        r.headers["Location"] = location;
        return r;
    };
    // The other host is "localhost", which the test certificate also names.
    const std::string otherHost = "https://localhost:" + std::to_string(other.port());
    // An https-to-http redirect must be refused although its target is live; its query would show
    // up in the plain server's log if it were followed.
    secure.on("/to-plain", redirect(302, plain.url("/answer?token=secret")));
    secure.on("/to-plain-301", redirect(301, plain.url("/answer")));
    secure.on("/to-other-host", redirect(302, otherHost + "/answer"));
    // The relative location resolves against the secure server itself, so it stays on https.
    secure.on("/relative", redirect(307, "/answer"));
    // A non-web scheme is refused as a redirect target.
    secure.on("/to-ftp", redirect(302, "ftp://127.0.0.1/answer"));
    plain.on("/to-https", redirect(302, other.url("/answer")));
    plain.on("/to-file", redirect(302, "file:///etc/passwd"));
    plain.on("/to-plain", redirect(303, "/answer"));
    // Plain HTTP: each hop of a loop is a new connection, and TLS would make 21 of them slow.
    plain.on("/loop", redirect(302, "/loop"));
    // The client trusts the test authority, so both https servers can be reached directly and
    // through redirects.
    SoupHttpClient client(ca.caFile().string());

    struct Case {
        std::string url;
        bool followed;
        std::string reason;  // when refused
    } cases[] = {
        {secure.url("/to-plain"), false, "redirect refused"},
        {secure.url("/to-plain-301"), false, "redirect refused"},
        {secure.url("/to-ftp"), false, "redirect refused"},
        {plain.url("/to-file"), false, "redirect refused"},
        {plain.url("/loop"), false, "too many redirects"},
        {secure.url("/to-other-host"), true, ""},
        {secure.url("/relative"), true, ""},
        {plain.url("/to-https"), true, ""},
        {plain.url("/to-plain"), true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        HttpRequest request;
        request.url = c.url;
        Outcome out = fetchJson(client, request);
        if (c.followed) {
            EXPECT_EQ(out.json, nlohmann::json::parse(answer));
            continue;
        }
        ASSERT_TRUE(out.failure);
        EXPECT_EQ(out.failure->reason, c.reason);
        // A refused redirect reports the status of the redirect reply itself, 301 or above, and
        // not 0.
        EXPECT_GE(out.failure->status, 301);
    }
    // Nothing of a refused request reached the plain server; the followed ones did.
    size_t plainAnswers = 0;
    for (const auto& r : plain.requests()) plainAnswers += r.path == "/answer";
    EXPECT_EQ(plainAnswers, 1u);  // only the plain-to-plain redirect

    // A POST keeps its method and body through a 307 and becomes a GET through a 302.
    other.on("/echo", ServedReply::json("{}"));
    // A 307 must keep the POST and its JSON body, while a 302 turns it into a GET with no body, as
    // the last two requests on the other server show.
    secure.on("/keep", redirect(307, otherHost + "/echo"));
    secure.on("/drop", redirect(302, otherHost + "/echo"));
    for (const char* path : {"/keep", "/drop"}) {
        HttpRequest post;
        post.method = HttpRequest::Method::Post;
        post.url = secure.url(path);
        post.body = HttpRequest::Body::Json;
        post.json = {{"q", "text"}};
        EXPECT_TRUE(fetchJson(client, post).json) << path;
    }
    ASSERT_GE(other.requests().size(), 2u);
    // The two redirects are the last two requests the other server received, in fetch order: /keep
    // first, then /drop.
    const auto& kept = other.requests()[other.requests().size() - 2];
    const auto& dropped = other.requests().back();
    EXPECT_EQ(kept.method, "POST");
    EXPECT_EQ(nlohmann::json::parse(kept.body), nlohmann::json({{"q", "text"}}));
    EXPECT_EQ(dropped.method, "GET");
    EXPECT_EQ(dropped.body, "");
}

// The encoder must not follow the C library's character classes: in a Latin-1 locale they count
// the bytes of UTF-8 text (0xC3, 0xA9, ...) as letters.
TEST(HttpClient, PercentEncodingIsTheSameInALatin1Locale) {
    // The locale name is copied into a string because setlocale may overwrite the buffer it
    // returns on the next call; both the skip path and the end restore it.
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    bool latin1 = false;
    for (const char* name : {"de_DE.ISO-8859-1", "de_DE.iso88591", "de_DE"})
        if (std::setlocale(LC_ALL, name)) {
            // A locale counts as Latin-1 here only if isalnum accepts a byte above 0x7F as
            // alphanumeric, which is the behaviour the encoder must not follow.
            latin1 = std::isalnum(0xE9) != 0;
            if (latin1) break;
        }
    if (!latin1) {
        std::setlocale(LC_ALL, saved.c_str());
        GTEST_SKIP() << "no Latin-1 locale (scripts/setup.sh generates de_DE.ISO-8859-1)";
    }
    using Set = HttpClient::PercentSet;
    // component escapes everything but letters, digits and -._~; the Query set also keeps
    // +/=,:;@?&!$'()* unescaped. Both sets escape %, the space, control bytes and every byte above
    // 0x7F one byte at a time, so the two UTF-8 bytes C3 A9 become %C3%A9.
    struct Case {
        std::string in;
        std::string component;
        std::string query;
    } cases[] = {
        {"AZaz09-._~", "AZaz09-._~", "AZaz09-._~"},
        {"é日", "%C3%A9%E6%97%A5", "%C3%A9%E6%97%A5"},
        {"\xE9\xFF", "%E9%FF", "%E9%FF"},
        {"a b", "a%20b", "a%20b"},
        {"+/=,:;@?&!$'()*", "%2B%2F%3D%2C%3A%3B%40%3F%26%21%24%27%28%29%2A", "+/=,:;@?&!$'()*"},
        {"%", "%25", "%25"},
        {"\"<>#[]{}|\\^`", "%22%3C%3E%23%5B%5D%7B%7D%7C%5C%5E%60",
         "%22%3C%3E%23%5B%5D%7B%7D%7C%5C%5E%60"},
        {std::string("\n\x7f\0", 3), "%0A%7F%00", "%0A%7F%00"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HttpClient::percentEncode(c.in), c.component) << c.in;
        EXPECT_EQ(HttpClient::percentEncode(c.in, Set::Query), c.query) << c.in;
    }
    // encodeFields escapes values byte by byte in the same way, whatever the locale.
    EXPECT_EQ(HttpClient::encodeFields({{"q", "é"}}), "q=%C3%A9");
    // pz_urlencode follows a different rule: the space becomes '+', '/' is escaped, '~' is kept,
    // and the UTF-8 bytes are still escaped one by one.
    EXPECT_EQ(coding::pz_urlencode("a b/c~ü"), "a+b%2Fc~%C3%BC");
    // Restores the saved locale so that later tests run in the locale they started with.
    std::setlocale(LC_ALL, saved.c_str());
}

}  // namespace
}  // namespace mivora

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "fakes/FakeHttpClient.h"
#include "fakes/ManualDispatch.h"
#include "platform/HttpClient.h"
#include "platform/linux/SoupHttpClient.h"
#include "support/LoopbackServer.h"

namespace mivora {
namespace {

using test::LoopbackServer;
using test::runMainLoopUntil;
using test::ServedReply;

struct Outcome {
    std::optional<HttpReply> reply;
    std::optional<HttpFailure> failure;
    int calls = 0;
};

Outcome send(HttpClient& client, const HttpRequest& request,
             const std::function<void(const Outcome&)>& turn = {}) {
    Outcome out;
    client.send(
        request,
        [&](HttpReply r) {
            ++out.calls;
            out.reply = std::move(r);
        },
        [&](HttpFailure f) {
            ++out.calls;
            out.failure = std::move(f);
        });
    if (turn)
        turn(out);
    else
        runMainLoopUntil([&] { return out.calls > 0; });
    return out;
}

std::string text(const std::vector<uint8_t>& body) {
    return std::string(body.begin(), body.end());
}

TEST(HttpReplyHeaders, TheRealClientHandsOverWhatTheServerSent) {
    LoopbackServer server;
    ServedReply file;
    file.contentType = "application/pdf";
    file.body = "%PDF-1.4";
    file.headers = {{"Content-Disposition", "attachment; filename=\"report%201.pdf\""},
                    {"X-Extra", "kept"}};
    server.on("/file", file);
    SoupHttpClient client;
    HttpRequest request;
    request.url = server.url("/file");

    const Outcome out = send(client, request);
    ASSERT_TRUE(out.reply);
    const HttpReply& reply = *out.reply;
    EXPECT_EQ(text(reply.body), "%PDF-1.4");
    EXPECT_EQ(reply.contentType, "application/pdf");
    // Names in any case; the server's own Date header comes along in the RFC 1123 form.
    EXPECT_EQ(reply.header("content-disposition"), "attachment; filename=\"report%201.pdf\"");
    EXPECT_EQ(reply.header("CONTENT-TYPE"), "application/pdf");
    EXPECT_EQ(reply.header("x-extra"), "kept");
    ASSERT_TRUE(reply.header("Date"));
    EXPECT_TRUE(reply.header("Date")->ends_with(" GMT")) << *reply.header("Date");
    EXPECT_EQ(reply.header("Set-Cookie"), std::nullopt);

    // fetchBytes passes the same reply on.
    std::optional<HttpReply> fetched;
    client.fetchBytes(
        [&] {
            HttpRequest r = request;
            r.acceptedTypes = {"application/pdf"};
            return r;
        }(),
        [&](HttpReply r) { fetched = std::move(r); }, [](HttpFailure) {});
    ASSERT_TRUE(runMainLoopUntil([&] { return fetched.has_value(); }));
    EXPECT_EQ(fetched->header("Content-Disposition"), reply.header("Content-Disposition"));
}

// data: addresses are decoded in one place; the real client and the fake answer alike, later on
// the main loop and exactly once.
TEST(HttpReplyHeaders, DataAddressesAreAnsweredFromTheirOwnText) {
    struct Case {
        const char* what;
        std::string url;
        bool accepts = true;
        size_t maxBytes = 1024;
        std::optional<std::string> type;  // nullopt: a failure is expected
        std::string body;
        std::string reason;
    } cases[] = {
        {"base64 bytes", "data:application/msword;base64,AAEC/w==", true, 1024,
         "application/msword", std::string("\x00\x01\x02\xff", 4), ""},
        {"percent escapes and a charset", "data:text/plain;charset=utf-8,a%20b%E2%82%AC", true,
         1024, "text/plain", "a b\xE2\x82\xAC", ""},
        {"no media type", "data:,hello", true, 1024, "text/plain", "hello", ""},
        {"an image", "data:image/png;base64,iVBORw0KGgo=", true, 1024, "image/png",
         "\x89PNG\r\n\x1a\n", ""},
        {"no comma", "data:text/plain;base64", true, 1024, std::nullopt, "", "invalid URL"},
        {"not accepted by the caller", "data:,hello", false, 1024, std::nullopt, "", "invalid URL"},
        {"longer than the request allows", "data:," + std::string(2000, 'x'), true, 1024,
         std::nullopt, "", "reply too long"},
    };
    SoupHttpClient real;
    test::FakeHttpClient fake;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        HttpRequest request;
        request.url = c.url;
        request.acceptsDataUrls = c.accepts;
        request.maxBytes = c.maxBytes;
        const Outcome fromReal = send(real, request);
        test::ManualDispatch dispatch;
        const Outcome fromFake = send(fake, request, [&](const Outcome& out) {
            EXPECT_EQ(out.calls, 0);  // never on the caller's stack
            dispatch.runPending();
        });
        for (const Outcome* out : {&fromReal, &fromFake}) {
            EXPECT_EQ(out->calls, 1);
            if (c.type) {
                ASSERT_TRUE(out->reply);
                EXPECT_EQ(out->reply->status, 200);
                EXPECT_EQ(out->reply->contentType, *c.type);
                EXPECT_EQ(text(out->reply->body), c.body);
                ASSERT_TRUE(out->reply->header("Content-Type"));
                EXPECT_TRUE(out->reply->header("Content-Type")->starts_with(*c.type));
            } else {
                ASSERT_TRUE(out->failure);
                EXPECT_EQ(out->failure->reason, c.reason);
            }
        }
    }

    // A data: request cancelled before its answer calls nobody.
    HttpRequest request;
    request.url = "data:,late";
    request.acceptsDataUrls = true;
    int calls = 0;
    real.send(
            request, [&](HttpReply) { ++calls; }, [&](HttpFailure) { ++calls; })
        ->cancel();
    test::runMainLoopFor(0.05);
    EXPECT_EQ(calls, 0);
}

}  // namespace
}  // namespace mivora

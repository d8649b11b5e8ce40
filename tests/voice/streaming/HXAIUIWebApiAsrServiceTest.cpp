/*
 * Tests of HXAIUIWebApiAsrService over StreamingWorld's fake WebSocket client and manual
 * dispatcher. AiuiSession builds the service from the world's settings, set by an optional setup
 * first, then sets the result delegate and begins recognition, which opens connection 0. Tests
 * drive each recorded connection (open, receive, close, fail) and feed PCM through the world. They
 * check the raw binary chunks and end marker sent, the results reported as "text/type", toasts,
 * and when new connections appear, including the periodic roll-over and the silence deadline after
 * the end marker.
 */
#include <gtest/gtest.h>

#include "core/Coding.h"
#include "voice/streaming/AiuiProtocol.h"
#include "voice/streaming/HXAIUIWebApiAsrService.h"
#include "voice/streaming/StreamingWorld.h"

namespace mivora {
namespace {

using test::FakeWebSocketClient;
using test::StreamingWorld;

// Each message sent as its size, the end marker as "end".
std::vector<std::string> sent(const FakeWebSocketClient::Record& connection) {
    // Every message must be binary; the end marker is recognised by its text, others are shown by
    // their size.
    std::vector<std::string> out;
    for (const auto& m : connection.sent) {
        EXPECT_FALSE(m.text);
        out.push_back(m.asText() == "--end--" ? "end" : std::to_string(m.data.size()));
    }
    return out;
}

// Builds a successful reply with one word; finish adds is_finish, and action can be changed to
// check that other actions are ignored.
std::string result(const std::string& pgs, const std::string& text, bool finish = false,
                   const std::string& action = "result") {
    nlohmann::json r = {{"code", 0},
                        {"action", action},
                        {"data", {{"text", {{"pgs", pgs}, {"ws", {{{"cw", {{{"w", text}}}}}}}}}}}};
    if (finish) r["data"]["is_finish"] = true;
    return r.dump();
}

struct AiuiSession {
    StreamingWorld world;
    HXAIUIWebApiAsrService service;
    // The comma expression runs setup on world before world.base() is read, so settings changed
    // there are the ones the service is built with; world is declared first, so it already exists.
    explicit AiuiSession(std::function<void(StreamingWorld&)> setup = {})
        : service((
                      [&] {
                          if (setup) setup(world);
                      }(),
                      world.base()),
                  world.links()) {
        service.setDelagate(&world.results, 1);
        service.beginAsrRecognition();
    }
    // at() throws if the connection has not been made, rather than reading past the end.
    FakeWebSocketClient::Record& connection(size_t i) {
        return *world.fakeClient.connections().at(i);
    }
};

TEST(HXAIUIWebApiAsrService, TheUrlCarriesAChecksumAndTheProxyIsASettingWithNoDefault) {
    AiuiSession s;
    const auto& request = s.connection(0).request;
    // Scene "zh_cn" and the auth id for serial "AB-12"; the URL must match connectionUrl with the
    // same fixed time.
    std::string param = AiuiProtocol::param("zh_cn", std::string(28, '0') + "AB12", true);
    EXPECT_EQ(request.url, AiuiProtocol::connectionUrl(
                               {"aiui.test", "5e6f7a8b", "fedcba9876543210fedcba9876543210"},
                               "1767225600", param));
    EXPECT_EQ(request.url.find("fedcba9876543210"), std::string::npos);
    EXPECT_EQ(request.timeoutSeconds, 10);
    EXPECT_EQ(request.proxy, "");

    // A proxy without a port gets ":9199" appended; one with a port is kept as it is.
    for (const auto& row : std::vector<std::pair<std::string, std::string>>{
             {"10.1.2.3", "10.1.2.3:9199"}, {"127.0.0.1:3128", "127.0.0.1:3128"}}) {
        AiuiSession p(
            [&](StreamingWorld& w) { w.settings[StreamingLinks::kAiuiProxy] = row.first; });
        EXPECT_EQ(p.connection(0).request.proxy, row.second);
    }
}

TEST(HXAIUIWebApiAsrService, RawChunksThenTheRemainderThenTheEndMarker) {
    AiuiSession s;
    auto& c = s.connection(0);
    c.open();
    // 2000 + 560 + 700 bytes while open: 2000 sends one 1280 chunk and keeps 720, +560 makes 1280
    // and sends it, and 700 stays buffered.
    s.world.pcm(2000);
    s.world.pcm(560);
    s.world.pcm(700);
    EXPECT_EQ(sent(c), (std::vector<std::string>{"1280", "1280"}));
    // The end sends the 700-byte remainder, then the marker.
    s.service.endAsrRecognition();
    EXPECT_EQ(sent(c), (std::vector<std::string>{"1280", "1280", "700", "end"}));
    s.service.endAsrRecognition();
    EXPECT_EQ(sent(c).size(), 4u) << "the end marker goes out once";

    // "a" replaces (1), "b" appends (2), "started", error code 10105 and a text that is not an
    // object are ignored, and the finishing "c" comes as type 3 and asks to close.
    c.receive(result("rpl", "a"));
    c.receive(result("apd", "b"));
    c.receive(result("rpl", "x", false, "started"));
    c.receive(R"({"code":10105,"action":"result","data":{"text":{"ws":[]}}})");
    c.receive(R"({"code":0,"action":"result","data":{"text":"not an object"}})");
    c.receive(result("apd", "c", true));
    EXPECT_TRUE(c.closeRequested);
    // After the close that ends the session, running the dispatcher makes no new connection.
    c.finishClose();
    s.world.dispatch.runPending();
    EXPECT_EQ(s.world.fakeClient.connections().size(), 1u);
    EXPECT_EQ(s.world.results.results(), (std::vector<std::string>{"a/1", "b/2", "c/3"}));
}

TEST(HXAIUIWebApiAsrService, AnEndBeforeTheOpenSendsTheBufferAndTheMarkerOnceItOpens) {
    AiuiSession s;
    // 3000 bytes and the end arrive before the open, and the later 1280 is dropped; on opening,
    // 1280 + 1280 + 440 go out, then the marker.
    s.world.pcm(3000);
    s.service.endAsrRecognition();
    s.world.pcm(1280);
    auto& c = s.connection(0);
    EXPECT_TRUE(c.sent.empty());
    c.open();
    EXPECT_EQ(sent(c), (std::vector<std::string>{"1280", "1280", "440", "end"}));
    // A finishing reply that replaces reports its text with type 1, then an empty final with type
    // 3.
    c.receive(result("rpl", "好", true));
    EXPECT_EQ(s.world.results.results(), (std::vector<std::string>{"好/1", "/3"}));
}

TEST(HXAIUIWebApiAsrService, TheFiftyFifthTickClosesWithoutTheMarkerAndTheBufferMovesOn) {
    AiuiSession s;
    s.connection(0).open();
    s.world.pcm(1280);
    // At 54.0 s nothing has closed; 0.11 s later the roll-over has asked to close, without sending
    // the marker.
    s.world.dispatch.advance(54.0);
    EXPECT_FALSE(s.connection(0).closeRequested);
    s.world.dispatch.advance(0.11);
    EXPECT_TRUE(s.connection(0).closeRequested);
    EXPECT_EQ(sent(s.connection(0)), std::vector<std::string>{"1280"});
    // Audio that arrives while closing waits in the buffer for the next stream.
    s.world.pcm(2000);  // closing: it waits
    s.connection(0).finishClose();
    // The new connection is made by the dispatcher, not inside the close callback.
    EXPECT_EQ(s.world.fakeClient.connections().size(), 1u) << "reconnection is deferred";
    s.world.dispatch.runPending();
    ASSERT_EQ(s.world.fakeClient.connections().size(), 2u);
    s.connection(1).open();
    // The 2000 waiting bytes give one chunk on the new stream, and 720 stay buffered.
    EXPECT_EQ(sent(s.connection(1)), std::vector<std::string>{"1280"});
    EXPECT_EQ(s.service.bufferedBytes(), 720u);

    // Once the session has ended, a server close brings no replacement.
    s.service.endAsrRecognition();
    s.connection(1).serverClose();
    s.world.dispatch.runPending();
    EXPECT_EQ(s.world.fakeClient.connections().size(), 2u);
}

TEST(HXAIUIWebApiAsrService, AHostilePeerGetsNoReconnectionStormAndOneFinalPerStream) {
    AiuiSession s;
    // Six opens and unclean closes at the same virtual time make only three new connections;
    // advancing to the next tick allows one more.
    for (int i = 0; i < 6; ++i) {
        s.world.fakeClient.last().open();
        s.world.fakeClient.last().serverClose(1011, false);
        s.world.dispatch.runPending();
    }
    EXPECT_EQ(s.world.fakeClient.connections().size(), 4u) << "three reconnections in a tick";
    s.world.dispatch.advance(0.1);
    s.world.dispatch.runPending();
    ASSERT_EQ(s.world.fakeClient.connections().size(), 5u);
    auto& c = s.world.fakeClient.last();
    c.open();
    // Only the first finishing reply of a stream is reported.
    c.receive(result("apd", "a", true));
    c.receive(result("apd", "b", true));
    EXPECT_EQ(s.world.results.results(), std::vector<std::string>{"a/3"});
}

TEST(HXAIUIWebApiAsrService, WithoutASettingItIsNotSetUpAndConnectsNowhere) {
    // Without host, app id or key the service says it is not set up: no connection, even after the
    // end, and exactly one toast with the not-set-up key.
    for (const char* missing : {StreamingLinks::kAiuiHost, StreamingLinks::kAiuiAppId,
                                StreamingLinks::kAiuiApiKey}) {
        SCOPED_TRACE(missing);
        AiuiSession s([missing](StreamingWorld& w) { w.settings.erase(missing); });
        EXPECT_FALSE(s.service.isConfigured());
        s.service.endAsrRecognition();
        s.world.dispatch.runPending();
        EXPECT_TRUE(s.world.fakeClient.connections().empty());
        EXPECT_EQ(s.world.toasts, std::vector<std::string>{AudioAsrSuperService::kNotSetUpKey});
    }
    AiuiSession s([](StreamingWorld& w) { w.settings.erase(StreamingLinks::kAiuiProxy); });
    EXPECT_TRUE(s.service.isConfigured()) << "the proxy is optional";
}

TEST(HXAIUIWebApiAsrService, AFailedHandshakeIsToldToTheUser) {
    AiuiSession s;
    // A refused handshake gives the network toast once; there is no retry and no result.
    s.world.pcm(1280);
    s.connection(0).fail("handshake refused with HTTP 401");
    s.world.dispatch.runPending();
    EXPECT_EQ(s.world.toasts, std::vector<std::string>{"网络异常"});
    EXPECT_EQ(s.world.fakeClient.connections().size(), 1u);
    EXPECT_TRUE(s.world.results.results().empty());
}

TEST(HXAIUIWebApiAsrService, ASilentServiceAfterTheEndMarkerClosesWithTheTextOrTellsTheUser) {
    // After the marker the service waits ten seconds: not closed at 9.9 s, closed at 10.1 s. Text
    // already shown is reported and then closed with an empty type 3; with nothing shown the user
    // gets one toast instead.
    for (bool shown : {true, false}) {
        SCOPED_TRACE(shown ? "text shown" : "nothing shown");
        AiuiSession s;
        s.connection(0).open();
        s.world.pcm(1280);
        if (shown) s.connection(0).receive(result("apd", "ab"));
        s.service.endAsrRecognition();
        ASSERT_EQ(sent(s.connection(0)).back(), "end");
        s.world.dispatch.advance(9.9);
        EXPECT_FALSE(s.connection(0).closeRequested);
        s.world.dispatch.advance(0.2);
        EXPECT_TRUE(s.connection(0).closeRequested);
        const std::vector<std::string> expected = {"ab/2", "/3"};
        EXPECT_EQ(s.world.results.results(), shown ? expected : std::vector<std::string>());
        EXPECT_EQ(s.world.toasts.size(), shown ? 0u : 1u);
    }
}

// The 55th tick closes without asking for a result: what the stream showed is its result.
TEST(HXAIUIWebApiAsrService, TheRollOverClosesTheStreamWithItsPartialText) {
    // At the roll-over, "一" shown so far becomes the stream's result, followed by the empty final;
    // the next stream's "二" follows, and no toast appears.
    AiuiSession s;
    s.connection(0).open();
    s.connection(0).receive(result("rpl", "一"));
    s.world.dispatch.advance(54.11);
    ASSERT_TRUE(s.connection(0).closeRequested);
    s.connection(0).finishClose();
    s.world.dispatch.runPending();
    ASSERT_EQ(s.world.fakeClient.connections().size(), 2u);
    s.connection(1).open();
    s.connection(1).receive(result("rpl", "二"));
    EXPECT_EQ(s.world.results.results(), (std::vector<std::string>{"一/1", "/3", "二/1"}));
    EXPECT_TRUE(s.world.toasts.empty());
}

}  // namespace
}  // namespace mivora

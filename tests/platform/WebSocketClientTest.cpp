/*
 * Runs the libsoup WebSocket client against local test servers: open, messages both ways, closes
 * from either side, failed handshakes, dropped connections, TLS trust with and without a CONNECT
 * proxy, refused redirects, and reading a URL's host. Events records each handler call, and
 * runMainLoopUntil turns the main loop until a condition on it holds, since every callback arrives
 * from the loop. Each connection is kept in a local so that it lives until the test has seen its
 * events.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/WebSocketClient.h"
#include "platform/linux/SoupWebSocketClient.h"
#include "support/ConnectProxy.h"
#include "support/LoopbackServer.h"
#include "support/TempHome.h"
#include "support/TestCertificateAuthority.h"
#include "support/WebSocketServer.h"

namespace mivora {
namespace {

using test::runMainLoopUntil;
using test::WebSocketServer;
using test::WsHandshake;
using test::WsHandshakeAnswer;
using test::WsPeer;

// What a client connection reported, in order.
struct Events {
    bool opened = false;
    std::optional<std::string> failure;
    std::optional<int> closeCode;
    bool clean = false;
    std::vector<WebSocketMessage> messages;
    // Counts every handler call, so a test can prove that nothing came after the first report or
    // after a drop.
    int callbacks = 0;

    // The order is opened, failed, closed (code, reason, whether clean), then message.
    WebSocketConnection::Handlers handlers() {
        return {[this] {
                    ++callbacks;
                    opened = true;
                },
                [this](const std::string& reason) {
                    ++callbacks;
                    failure = reason;
                },
                [this](int code, const std::string&, bool wasClean) {
                    ++callbacks;
                    closeCode = code;
                    clean = wasClean;
                },
                [this](const WebSocketMessage& m) {
                    ++callbacks;
                    messages.push_back(m);
                }};
    }
    // True once any of the three final kinds of report has arrived; a message alone does not
    // settle.
    bool settled() const { return opened || failure || closeCode; }
};

WebSocketRequest request(std::string url, double timeout = 5, std::string proxy = {}) {
    WebSocketRequest r;
    r.url = std::move(url);
    r.timeoutSeconds = timeout;
    r.proxy = std::move(proxy);
    return r;
}

// Echoes every message back with its kind: "text:<..>" or "binary:<n>".
void echo(WebSocketServer& server, const std::string& path,
          WebSocketServer::HandshakeCheck check = {}) {
    // Answering with the kind and the size rather than the data lets a test tell text from binary
    // frames.
    server.on(path, std::move(check), [](WsPeer& peer, const WebSocketMessage& m) {
        peer.sendText(m.text ? "text:" + m.asText() : "binary:" + std::to_string(m.data.size()));
    });
}

TEST(WebSocketClient, TextAndBinaryBothWaysThenACleanClose) {
    WebSocketServer server;
    echo(server, "/v2/iat");
    SoupWebSocketClient client;
    Events events;
    // The query carries escapes, a comma, a plus, slashes and an equals sign, to prove that the
    // client sends it untouched.
    auto connection = client.connect(request(server.url("/v2/iat?date=Thu,%2001%20Jan&sig=a+b/c=")),
                                     events.handlers());
    EXPECT_EQ(connection->state(), WebSocketConnection::State::Connecting);
    // Sending before the handshake has finished is refused, not queued.
    EXPECT_FALSE(connection->sendBinary(std::string("early")));
    // The host is known at once, before any network work.
    EXPECT_EQ(connection->host(), "127.0.0.1");
    ASSERT_TRUE(runMainLoopUntil([&] { return events.settled(); }));
    ASSERT_TRUE(events.opened) << events.failure.value_or("");

    EXPECT_TRUE(connection->sendText("hello"));
    EXPECT_TRUE(connection->sendBinary(std::vector<uint8_t>(1280, 7)));
    ASSERT_TRUE(runMainLoopUntil([&] { return events.messages.size() == 2; }));
    EXPECT_TRUE(events.messages[0].text);
    EXPECT_EQ(events.messages[0].asText(), "text:hello");
    EXPECT_EQ(events.messages[1].asText(), "binary:1280");

    ASSERT_EQ(server.handshakes().size(), 1u);
    // The raw query arrives as written, and the server's decoding of it gives back the plain
    // values.
    EXPECT_EQ(server.handshakes()[0].rawQuery, "date=Thu,%2001%20Jan&sig=a+b/c=");
    EXPECT_EQ(server.handshakes()[0].value("date"), "Thu, 01 Jan");
    EXPECT_EQ(server.handshakes()[0].value("sig"), "a+b/c=");

    connection->close();
    ASSERT_TRUE(runMainLoopUntil([&] { return events.closeCode.has_value(); }));
    // 1000 is the normal closure code of a close that the client started.
    EXPECT_EQ(*events.closeCode, 1000);
    EXPECT_TRUE(events.clean);
    EXPECT_EQ(connection->state(), WebSocketConnection::State::Closed);
    EXPECT_FALSE(connection->sendText("late"));
}

TEST(WebSocketClient, AServerCloseInMidStreamIsReported) {
    WebSocketServer server;
    // The server closes with its own code at the first message, so the close comes while the
    // client is open.
    server.on("/s", {}, [](WsPeer& peer, const WebSocketMessage&) { peer.close(4001); });
    SoupWebSocketClient client;
    Events events;
    auto connection = client.connect(request(server.url("/s")), events.handlers());
    ASSERT_TRUE(runMainLoopUntil([&] { return events.opened; }));
    connection->sendText("bye");
    ASSERT_TRUE(runMainLoopUntil([&] { return events.closeCode.has_value(); }));
    EXPECT_EQ(*events.closeCode, 4001);
}

TEST(WebSocketClient, EveryHandshakeThatCannotOpenFailsWithALoggableReason) {
    WebSocketServer server;
    echo(server, "/refused", [](const WsHandshake&) { return WsHandshakeAnswer{401}; });
    // The second value holds the answer back for 3 seconds, far past the 0.2 second timeout of
    // that case.
    echo(server, "/slow", [](const WsHandshake&) { return WsHandshakeAnswer{101, 3}; });
    SoupWebSocketClient client;

    struct Case {
        std::string url;
        double timeout;
        std::string reasonPart;
    };
    const std::vector<Case> cases = {
        {server.url("/refused?secret=x"), 5, "401"},
        {server.url("/slow"), 0.2, "timed out"},
        {"ws://127.0.0.1:" + std::to_string(test::LoopbackServer::closedPort()) + "/x", 5, ""},
        {"http://127.0.0.1/not-a-websocket", 5, "invalid URL"},
        {"wss://", 5, "invalid URL"},
    };
    for (const auto& c : cases) {
        Events events;
        auto connection = client.connect(request(c.url, c.timeout), events.handlers());
        ASSERT_TRUE(runMainLoopUntil([&] { return events.settled(); })) << c.url;
        EXPECT_FALSE(events.opened) << c.url;
        ASSERT_TRUE(events.failure) << c.url;
        EXPECT_NE(events.failure->find(c.reasonPart), std::string::npos) << *events.failure;
        // The query's secret must not leak into a reason that may be logged.
        EXPECT_EQ(events.failure->find("secret"), std::string::npos) << *events.failure;
        // A failed handshake is reported once and never followed by a close report.
        EXPECT_EQ(events.callbacks, 1);
    }
}

TEST(WebSocketClient, DroppingAConnectionSilencesItAndClosesTheSocket) {
    WebSocketServer server;
    echo(server, "/slow", [](const WsHandshake&) { return WsHandshakeAnswer{101, 0.2}; });
    echo(server, "/e");
    SoupWebSocketClient client;

    Events connecting;
    // Dropped while its handshake is still held back by 0.2 seconds.
    client.connect(request(server.url("/slow")), connecting.handlers()).reset();
    Events open;
    auto connection = client.connect(request(server.url("/e")), open.handlers());
    ASSERT_TRUE(runMainLoopUntil([&] { return open.opened; }));
    ASSERT_TRUE(runMainLoopUntil([&] { return server.peers().size() == 1; }));
    connection->sendText("x");
    connection.reset();
    // Dropping an open connection must still close its socket on the server side.
    ASSERT_TRUE(runMainLoopUntil([&] { return server.peers()[0]->closed(); }));
    // 0.4 seconds outlasts the held-back handshake, so a late open of the dropped connection would
    // have shown.
    test::runMainLoopFor(0.4);
    EXPECT_EQ(connecting.callbacks, 0);
    EXPECT_EQ(open.callbacks, 1);  // opened, then nothing after the drop
}

TEST(WebSocketClient, ClosingWhileConnectingReportsAClose) {
    WebSocketServer server;
    echo(server, "/slow", [](const WsHandshake&) { return WsHandshakeAnswer{101, 0.3}; });
    SoupWebSocketClient client;
    Events events;
    auto connection = client.connect(request(server.url("/slow")), events.handlers());
    // Closed before the 0.3 second handshake answer, which must end as a close, not as a failure.
    connection->close();
    ASSERT_TRUE(runMainLoopUntil([&] { return events.settled(); }));
    EXPECT_TRUE(events.closeCode);
    EXPECT_FALSE(events.opened);
    EXPECT_FALSE(events.failure);
}

TEST(WebSocketClient, TlsIsVerifiedAgainstTheConfiguredAuthorityAlsoThroughAProxy) {
    test::TempHome home;
    test::TestCertificateAuthority ca(home.root());
    std::filesystem::create_directories(home.root() / "other");
    test::TestCertificateAuthority stranger(home.root() / "other");
    WebSocketServer server(ca.serverCertificatePem(), ca.serverKeyPem());
    echo(server, "/v1/aiui");
    test::ConnectProxy proxy;

    SoupWebSocketClient trusting(ca.caFile().string());
    SoupWebSocketClient wrong(stranger.caFile().string());
    // A client with no authority file uses the system's trust store.
    SoupWebSocketClient system;  // the system's authorities know nothing of the test CA

    struct Case {
        SoupWebSocketClient* client;
        std::string proxy;
        bool opens;
    };
    const std::vector<Case> cases = {
        {&trusting, "", true},
        {&trusting, proxy.hostAndPort(), true},
        {&wrong, "", false},
        {&system, "", false},
    };
    for (const auto& c : cases) {
        Events events;
        auto connection =
            c.client->connect(request(server.url("/v1/aiui"), 5, c.proxy), events.handlers());
        // A rejected certificate must fail, not hang, so settled covers both outcomes.
        ASSERT_TRUE(runMainLoopUntil([&] { return events.settled(); }));
        EXPECT_EQ(events.opened, c.opens) << events.failure.value_or("");
        if (!events.opened) continue;
        connection->sendBinary(std::string("--end--"));
        ASSERT_TRUE(runMainLoopUntil([&] { return !events.messages.empty(); }));
        EXPECT_EQ(events.messages[0].asText(), "binary:7");
    }
    // Only the proxied case goes through the proxy, and it asks the proxy for the server's own
    // host and port.
    EXPECT_EQ(proxy.targets(), std::vector<std::string>{server.hostAndPort()});
}

// A redirected handshake could take the audio of a wss stream to plain ws on another host.
TEST(WebSocketClient, AHandshakeRedirectIsNeverFollowed) {
    test::TempHome home;
    test::TestCertificateAuthority ca(home.root());
    test::LoopbackServer secure(ca.serverCertificatePem(), ca.serverKeyPem());
    WebSocketServer plain;
    WebSocketServer other(ca.serverCertificatePem(), ca.serverKeyPem());
    echo(plain, "/v1/aiui");
    echo(other, "/v1/aiui");
    // A plain HTTP 302 from a TLS server, pointing at a real WebSocket server that would accept
    // the handshake.
    auto redirect = [&](const std::string& location) {
        test::ServedReply r = test::ServedReply::json("{}", 302);
        r.headers["Location"] = location;
        return r;
    };
    secure.on("/to-ws", redirect("ws://127.0.0.1:" + std::to_string(plain.port()) + "/v1/aiui"));
    secure.on("/to-wss", redirect("wss://localhost:" + std::to_string(other.port()) + "/v1/aiui"));
    SoupWebSocketClient client(ca.caFile().string());
    for (const char* path : {"/to-ws", "/to-wss"}) {
        Events events;
        auto connection = client.connect(
            request("wss://127.0.0.1:" + std::to_string(secure.port()) + path + "?sig=secret"),
            events.handlers());
        ASSERT_TRUE(runMainLoopUntil([&] { return events.settled(); })) << path;
        EXPECT_FALSE(events.opened) << path;
        // Both a downgrade to ws and a move to another wss host end with the same fixed reason,
        // which carries no part of the URL.
        EXPECT_EQ(events.failure, std::optional<std::string>("redirect refused")) << path;
    }
    // Neither target saw a handshake, so the redirect was not followed even once.
    EXPECT_TRUE(plain.handshakes().empty());
    EXPECT_TRUE(other.handshakes().empty());
}


TEST(WebSocketClient, HostOfAUrlNamesOnlyTheHost) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"wss://iat.test/v2/iat?authorization=abc&host=iat.test", "iat.test"},
        {"ws://127.0.0.1:4711/x", "127.0.0.1"},
        {"wss://user:pw@host.test:443/p", "host.test"},
        {"wss://[::1]:80/p", "[::1]"},
        {"no url", ""},
    };
    // Port, path, query and user details are dropped; an IPv6 host keeps its brackets, and text
    // that is not a URL gives an empty host.
    for (const auto& [url, host] : cases) EXPECT_EQ(WebSocketClient::hostOf(url), host) << url;
}

}  // namespace
}  // namespace mivora

/*
 * Runs both streaming ASR services over TLS against fake servers to check their results, stream
 * counts, frame statuses, audio totals and failure toasts. Loopback builds a certificate
 * authority, a real WebSocket client trusting it, and a StreamingWorld wired to that client. Tests
 * feed PCM through the world and call pump, which turns the main loop so socket traffic and queued
 * dispatch tasks both make progress. Timers advance only when a test moves the ManualDispatch
 * clock.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/linux/SoupWebSocketClient.h"
#include "support/FakeAiuiServer.h"
#include "support/FakeIatServer.h"
#include "support/LoopbackServer.h"
#include "support/TempHome.h"
#include "support/TestCertificateAuthority.h"
#include "voice/streaming/HXAIUIWebApiAsrService.h"
#include "voice/streaming/HXiFlyWebApiAsrService.h"
#include "voice/streaming/StreamingWorld.h"

namespace mivora {
namespace {

using test::FakeAiuiServer;
using test::FakeIatServer;
using test::StreamingWorld;

const std::string kAppId = "0a1b2c3d";
const std::string kKey = "fedcba9876543210fedcba9876543210";
const std::string kSecret = "0123456789abcdef0123456789abcdef";

// Both services against their fake servers over TLS, with a certificate authority made here;
// virtual time drives the roll-over timers while the main loop carries the sockets.
struct Loopback {
    test::TempHome home;
    test::TestCertificateAuthority ca{home.root()};
    SoupWebSocketClient client{ca.caFile().string()};
    StreamingWorld world;

    // Clearing fixedNow makes the links report the real clock instead of the fixed date.
    Loopback() {
        world.client = &client;
        world.fixedNow.reset();
        world.settings[StreamingLinks::kIatAppId] = kAppId;
        world.settings[StreamingLinks::kAiuiAppId] = kAppId;
    }
    // Each main-loop turn first runs due dispatch tasks, so service callbacks land before the
    // predicate is checked.
    bool pump(const std::function<bool()>& done, double seconds = test::kWorkLimit.count()) {
        return test::runMainLoopUntil(
            [&] {
                world.dispatch.runPending();
                return done();
            },
            seconds);
    }
    // ResultLog writes "text/type", and type 3 marks a final result.
    bool finalSeen() {
        for (const auto& r : world.results.results())
            if (r.ends_with("/3")) return true;
        return false;
    }
};

TEST(StreamingLoopback, IatScriptsAgainstTheFakeService) {
    struct Case {
        FakeIatServer::Script script;
        size_t streams;
        std::vector<std::string> results;
    };
    // Every script must still yield a partial and a final result. A close mid-stream makes the
    // service open a second stream instead of surfacing an error.
    const std::vector<Case> cases = {
        {FakeIatServer::Script::PartialsThenFinal, 1, {"你好/1", "。/3"}},
        {FakeIatServer::Script::ErrorCode, 1, {"你好/1", "。/3"}},
        {FakeIatServer::Script::CloseMidStream, 2, {"你好/1", "。/3"}},
        {FakeIatServer::Script::DelayedHandshake, 1, {"你好/1", "。/3"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.script));
        Loopback lb;
        FakeIatServer server(lb.ca.serverCertificatePem(), lb.ca.serverKeyPem(), kAppId, kKey,
                             kSecret);
        server.script = c.script;
        lb.world.settings[StreamingLinks::kIatHost] = server.host();
        HXiFlyWebApiAsrService service(lb.world.base(), lb.world.links());
        service.setDelagate(&lb.world.results, 1);
        service.beginAsrRecognition();

        size_t fed = 0;
        if (c.script == FakeIatServer::Script::DelayedHandshake) {
            // These 4000 bytes arrive before the socket opens, so the service must hold them and
            // send them once connected.
            for (int i = 0; i < 4; ++i, fed += 1000) lb.world.pcm(1000);  // before the open
            ASSERT_TRUE(lb.pump([&] { return service.isConnected(); }));
        } else {
            ASSERT_TRUE(lb.pump([&] { return service.isConnected(); }));
        }
        for (int i = 0; i < 5; ++i, fed += 1000) {
            lb.world.pcm(1000);
            // A short turn with a never-true predicate lets each chunk go out before the next
            // append.
            lb.pump([] { return false; }, 0.01);
        }
        if (c.script == FakeIatServer::Script::CloseMidStream) {
            ASSERT_TRUE(
                lb.pump([&] { return server.streams().size() == 2 && service.isConnected(); }));
            // This chunk goes to the second stream and is not counted in fed, since audio totals
            // are only checked for single-stream cases.
            lb.world.pcm(1000);
        }
        service.endAsrRecognition();
        ASSERT_TRUE(lb.pump([&] { return lb.finalSeen(); }));
        EXPECT_EQ(lb.world.results.results(), c.results);
        EXPECT_TRUE(server.problems().empty()) << server.problems().front();
        ASSERT_EQ(server.streams().size(), c.streams);
        const auto& last = server.streams().back();
        EXPECT_EQ(last.statuses.front(), 0);
        EXPECT_EQ(last.statuses.back(), 2);
        // With one stream, every byte fed, including those buffered before the open, must reach
        // the server exactly once.
        if (c.streams == 1) {
            EXPECT_EQ(last.audioBytes, fed);
        }
        // The world's language "zh_cn" reaches the server as the accent, like the pass-through
        // rows of the language table.
        EXPECT_EQ(last.business["accent"], "zh_cn");
        EXPECT_EQ(server.refusedHandshakes(), 0);
        EXPECT_TRUE(lb.world.toasts.empty());
    }
}

TEST(StreamingLoopback, IatRollsOverOnTheVirtualClock) {
    Loopback lb;
    FakeIatServer server(lb.ca.serverCertificatePem(), lb.ca.serverKeyPem(), kAppId, kKey, kSecret);
    lb.world.settings[StreamingLinks::kIatHost] = server.host();
    HXiFlyWebApiAsrService service(lb.world.base(), lb.world.links());
    service.setDelagate(&lb.world.results, 1);
    service.beginAsrRecognition();
    ASSERT_TRUE(lb.pump([&] { return service.isConnected(); }));
    lb.world.pcm(3000);
    // Moving virtual time forward makes the service end the current stream, which produces the
    // final result without endAsrRecognition.
    lb.world.dispatch.advance(54.2);
    ASSERT_TRUE(lb.pump([&] { return lb.finalSeen(); }));
    lb.world.pcm(1500);  // waits for the next stream
    ASSERT_TRUE(lb.pump([&] { return server.streams().size() == 2 && service.isConnected(); }));
    service.endAsrRecognition();
    // Four results are two per stream: a partial and a final each.
    ASSERT_TRUE(lb.pump([&] { return lb.world.results.results().size() == 4; }));
    EXPECT_TRUE(server.problems().empty()) << server.problems().front();
    EXPECT_EQ(server.streams()[0].audioBytes, 3000u);
    EXPECT_EQ(server.streams()[1].audioBytes, 1500u);
    // The 1500 bytes queued during the gap go out after the first frame, so the stream carries
    // statuses 0, 1 and 2.
    EXPECT_EQ(server.streams()[1].statuses, (std::vector<int>{0, 1, 2}));
}

TEST(StreamingLoopback, RefusedHandshakesAndStrangeCertificatesAreToldToTheUser) {
    test::TempHome home;
    test::TestCertificateAuthority ca(home.root());
    std::filesystem::create_directories(home.root() / "other");
    test::TestCertificateAuthority stranger(home.root() / "other");
    // Prefixing the secret and key with "wrong" makes the servers refuse the signed handshake.
    FakeIatServer iat(ca.serverCertificatePem(), ca.serverKeyPem(), kAppId, kKey,
                      "wrong" + kSecret);
    FakeAiuiServer aiui(ca.serverCertificatePem(), ca.serverKeyPem(), kAppId, "wrong" + kKey);

    for (bool strangeCa : {false, true}) {
        // With the stranger's authority the TLS check fails before any handshake, yet each service
        // must still raise one toast.
        SoupWebSocketClient client((strangeCa ? stranger : ca).caFile().string());
        StreamingWorld world;
        world.client = &client;
        world.fixedNow.reset();
        world.settings[StreamingLinks::kIatHost] = iat.host();
        world.settings[StreamingLinks::kIatAppId] = kAppId;
        world.settings[StreamingLinks::kAiuiHost] = aiui.host();
        world.settings[StreamingLinks::kAiuiAppId] = kAppId;
        HXiFlyWebApiAsrService first(world.base(), world.links());
        HXAIUIWebApiAsrService second(world.base(), world.links());
        first.setDelagate(&world.results, 1);
        second.setDelagate(&world.results, 1);
        first.beginAsrRecognition();
        first.endAsrRecognition();
        second.beginAsrRecognition();
        second.endAsrRecognition();
        // Two toasts mean both services reported their failure, and no result may come through.
        ASSERT_TRUE(test::runMainLoopUntil([&] {
            world.dispatch.runPending();
            return world.toasts.size() == 2;
        }));
        EXPECT_TRUE(world.results.results().empty());
    }
    EXPECT_EQ(iat.refusedHandshakes(), 1);  // the strange certificate never got that far
    EXPECT_EQ(aiui.refusedHandshakes(), 1);
}

TEST(StreamingLoopback, AiuiScriptsAgainstTheFakeService) {
    struct Case {
        FakeAiuiServer::Script script;
        size_t streams;
    };
    const std::vector<Case> cases = {
        {FakeAiuiServer::Script::PartialsThenFinal, 1},
        {FakeAiuiServer::Script::ErrorCode, 1},
        {FakeAiuiServer::Script::CloseMidStream, 2},
        {FakeAiuiServer::Script::DelayedHandshake, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.script));
        Loopback lb;
        FakeAiuiServer server(lb.ca.serverCertificatePem(), lb.ca.serverKeyPem(), kAppId, kKey);
        server.script = c.script;
        auto& world = lb.world;
        world.settings[StreamingLinks::kAiuiHost] = server.host();
        // With punctuation off the AIUI parameters must carry ptt "0".
        world.punctuation = false;
        HXAIUIWebApiAsrService service(world.base(), world.links());
        service.setDelagate(&world.results, 1);
        service.beginAsrRecognition();
        auto pump = [&](const std::function<bool()>& done) { return lb.pump(done); };
        size_t fed = 0;
        // For every script, audio is queued before the stream opens and must still all arrive.
        for (int i = 0; i < 4; ++i, fed += 1000) world.pcm(1000);
        ASSERT_TRUE(pump([&] { return !server.streams().empty(); }));
        if (c.script == FakeAiuiServer::Script::CloseMidStream) {
            ASSERT_TRUE(pump([&] { return server.streams().size() == 2; }));
        }
        for (int i = 0; i < 3; ++i, fed += 1000) world.pcm(1000);
        service.endAsrRecognition();
        ASSERT_TRUE(pump([&] { return lb.finalSeen(); }));
        EXPECT_EQ(world.results.results(), (std::vector<std::string>{"你好/1", "。/3"}));
        EXPECT_TRUE(server.problems().empty()) << server.problems().front();
        ASSERT_EQ(server.streams().size(), c.streams);
        const auto& last = server.streams().back();
        EXPECT_TRUE(last.ended);
        EXPECT_EQ(last.param["scene"], "zh_cn");
        EXPECT_EQ(last.param["ptt"], "0");
        // The serial "AB-12" loses its dash and is left-padded with zeros to 32 characters.
        EXPECT_EQ(last.param["auth_id"], std::string(28, '0') + "AB12");
        if (c.streams == 1) {
            size_t total = 0;
            for (size_t n : last.chunks) total += n;
            EXPECT_EQ(total, fed);
        }
    }
}

}  // namespace
}  // namespace mivora

/*
 * Tests of HXiFlyWebApiAsrService over StreamingWorld's fake WebSocket client and manual
 * dispatcher. Each frame is JSON sent as binary, with status 0 for a stream's first frame, 1 for
 * later ones and 2 for a last frame with empty audio. Replies with pgs "rpl", "apd" or none report
 * types 1, 2 and 0, and ls makes a final of type 3. IatSession begins recognition with connection
 * 0. Tests cover the signed request, language settings, missing settings, replacement streams, the
 * periodic roll-over, the ten-second silence deadline, and what the log may hold.
 */
#include <gtest/gtest.h>

#include "support/FakeAiuiServer.h"
#include "voice/streaming/HXiFlyWebApiAsrService.h"
#include "voice/streaming/IatProtocol.h"
#include "voice/streaming/StreamingWorld.h"

namespace mivora {
namespace {

using test::FakeWebSocketClient;
using test::StreamingWorld;

// Each frame sent on a connection as "status:audio bytes".
std::vector<std::string> frames(const FakeWebSocketClient::Record& connection) {
    // Shows each frame as "status:bytes" from its decoded audio.
    std::vector<std::string> out;
    for (const auto& m : connection.sent) {
        EXPECT_FALSE(m.text) << "frames go out as binary messages";
        auto frame = nlohmann::json::parse(m.asText());
        auto audio = test::decodeBase64Bytes(frame["data"]["audio"].get<std::string>());
        // An empty audio string counts as 0 bytes; audio that does not decode shows as 9999, so a
        // bad frame cannot match an expected list.
        size_t bytes = frame["data"]["audio"] == "" ? 0 : audio ? audio->size() : 9999;
        out.push_back(std::to_string(frame["data"]["status"].get<int>()) + ":" +
                      std::to_string(bytes));
    }
    return out;
}

// pgs is left out when empty so the no-pgs case can be built; last sets ls, which makes the reply
// final.
std::string reply(const std::string& pgs, const std::string& text, bool last = false) {
    nlohmann::json r = {{"code", 0}, {"data", {{"result", {{"ws", {{{"cw", {{{"w", text}}}}}}}}}}}};
    if (!pgs.empty()) r["data"]["result"]["pgs"] = pgs;
    if (last) r["data"]["result"]["ls"] = true;
    return r.dump();
}

struct IatSession {
    StreamingWorld world;
    // Built in the member initializer from world, which is declared above and so constructed
    // first.
    HXiFlyWebApiAsrService service{world.base(), world.links()};
    IatSession() {
        service.setDelagate(&world.results, 1);
        service.beginAsrRecognition();
    }
    FakeWebSocketClient::Record& connection(size_t i) {
        return *world.fakeClient.connections().at(i);
    }
};

TEST(HXiFlyWebApiAsrService, AWholeSessionStreamsFramesAndReportsItsResults) {
    IatSession s;
    ASSERT_EQ(s.world.fakeClient.connections().size(), 1u);
    auto& c = s.connection(0);
    IatProtocol::Credentials credentials{"iat.test", "0a1b2c3d", "fedcba9876543210fedcba9876543210",
                                         "0123456789abcdef0123456789abcdef"};
    // The URL must equal signedUrl for these credentials and the given date.
    EXPECT_EQ(c.request.url, IatProtocol::signedUrl(credentials, "Thu, 01 Jan 2026 00:00:00 GMT"));
    // The timeout is 60 seconds here, against 10 for the AIUI service.
    EXPECT_EQ(c.request.timeoutSeconds, 60);
    EXPECT_TRUE(c.request.proxy.empty());

    // 2000 bytes wait while connecting; on open one 1280 chunk goes out as status 0 and 720 stay,
    // then +560 completes a second chunk as status 1 and empties the buffer.
    s.world.pcm(2000);  // still connecting: all of it waits
    EXPECT_TRUE(c.sent.empty());
    c.open();  // whole chunks go out as soon as the connection is open
    EXPECT_EQ(frames(c), (std::vector<std::string>{"0:1280"}));
    EXPECT_EQ(s.service.bufferedBytes(), 720u);
    s.world.pcm(560);
    EXPECT_EQ(frames(c), (std::vector<std::string>{"0:1280", "1:1280"}));
    EXPECT_EQ(s.service.bufferedBytes(), 0u);

    // "rpl" gives type 1, "apd" type 2 and a reply without pgs type 0.
    c.receive(reply("rpl", "你"));
    c.receive(reply("apd", "你好"));
    c.receive(reply("", "x"));
    // The 700-byte remainder goes out as a status-1 frame before the status-2 frame with no audio.
    s.world.pcm(700);
    s.service.endAsrRecognition();
    // The remainder goes out before the last frame.
    EXPECT_EQ(frames(c), (std::vector<std::string>{"0:1280", "1:1280", "1:700", "2:0"}));
    // After the last frame, neither more audio nor a second release sends anything.
    s.world.pcm(1280);
    s.service.endAsrRecognition();  // a second release adds nothing after the last frame
    EXPECT_EQ(frames(c).size(), 4u);

    // The ls reply is final: reported as type 3, the connection closes and, with the session over,
    // none replaces it.
    c.receive(reply("apd", "。", true));
    EXPECT_TRUE(c.closeRequested);
    c.finishClose();
    EXPECT_EQ(s.world.fakeClient.connections().size(), 1u) << "no new connection after the end";
    EXPECT_EQ(s.world.results.results(),
              (std::vector<std::string>{"你/1", "你好/2", "x/0", "。/3"}));
    EXPECT_TRUE(s.world.toasts.empty());
}

TEST(HXiFlyWebApiAsrService, TheFirstFrameCarriesTheLanguageAndPunctuationChoice) {
    struct Case {
        std::string language;
        bool punctuation;
        const char* accent;
        const char* rlang;
        int ptt;
    };
    // A single language name maps to its accent with rlang "zh-cn"; a comma list takes the accent
    // from its second field and rlang from its third; "lmz" stays as it is. ptt is 1 or 0 as
    // punctuation is on or off.
    const std::vector<Case> cases = {
        {"yueyu", true, "cantonese", "zh-cn", 1},
        {"zh_cn,taiwanese,zh-tw", true, "taiwanese", "zh-tw", 1},
        {"zh_cn,mandarin,zh-hk", false, "mandarin", "zh-hk", 0},
        {"lmz", false, "lmz", "zh-cn", 0},
    };
    for (const auto& k : cases) {
        StreamingWorld world;
        world.language = k.language;
        world.punctuation = k.punctuation;
        HXiFlyWebApiAsrService service(world.base(), world.links());
        service.beginAsrRecognition();
        world.fakeClient.last().open();
        world.pcm(1280);
        // The first frame goes out only once the connection is open and a whole chunk is there.
        ASSERT_EQ(world.fakeClient.last().sent.size(), 1u);
        auto frame = nlohmann::json::parse(world.fakeClient.last().sent[0].asText());
        EXPECT_EQ(frame["common"]["app_id"], "0a1b2c3d");
        EXPECT_EQ(frame["business"]["accent"], k.accent) << k.language;
        EXPECT_EQ(frame["business"]["rlang"], k.rlang) << k.language;
        EXPECT_EQ(frame["business"]["ptt"], k.ptt) << k.language;
    }
}

TEST(HXiFlyWebApiAsrService, APressShorterThanTheHandshakeStillDeliversItsAudio) {
    IatSession s;
    auto& c = s.connection(0);
    // 3000 bytes and the release come before the open; 1280 bytes after the release are dropped
    // whether they come through the world or straight to pcmDataWorkWithPcm. On opening, 1280 +
    // 1280 + 440 go out, then the last frame.
    s.world.pcm(3000);
    s.service.endAsrRecognition();
    EXPECT_TRUE(c.sent.empty());
    s.world.pcm(1280);  // after the end: dropped
    s.service.pcmDataWorkWithPcm(std::vector<uint8_t>(1280, 9));
    c.open();
    EXPECT_EQ(frames(c), (std::vector<std::string>{"0:1280", "1:1280", "1:440", "2:0"}));
    c.receive(reply("rpl", "好", true));
    // A closing piece that replaces does so; the final result adds nothing twice.
    EXPECT_EQ(s.world.results.results(), (std::vector<std::string>{"好/1", "/3"}));
}

TEST(HXiFlyWebApiAsrService, AHandshakeThatFailsIsToldToTheUserAndNotRetried) {
    // The failure is reported the same way whether or not the key was already released: one toast,
    // no new connection, no result, not connected.
    for (bool endFirst : {false, true}) {
        IatSession s;
        s.world.pcm(1500);
        if (endFirst) s.service.endAsrRecognition();
        s.connection(0).fail("timed out");
        EXPECT_EQ(s.world.toasts, std::vector<std::string>{"网络异常"});
        EXPECT_EQ(s.world.fakeClient.connections().size(), 1u);
        EXPECT_TRUE(s.world.results.results().empty());
        EXPECT_FALSE(s.service.isConnected());
    }
}

// Every one of the four settings is needed; without one the service connects nowhere and says
// it is not set up rather than blaming the network.
TEST(HXiFlyWebApiAsrService, WithoutASettingItIsNotSetUpAndConnectsNowhere) {
    // Each of the four settings is removed in turn; the service still takes begin and end calls
    // but makes no connection and gives one not-set-up toast.
    for (const char* missing : {StreamingLinks::kIatHost, StreamingLinks::kIatAppId,
                                StreamingLinks::kIatApiKey, StreamingLinks::kIatApiSecret}) {
        SCOPED_TRACE(missing);
        StreamingWorld world;
        world.settings.erase(missing);
        HXiFlyWebApiAsrService service(world.base(), world.links());
        EXPECT_FALSE(service.isConfigured());
        service.beginAsrRecognition();
        service.endAsrRecognition();
        EXPECT_TRUE(world.fakeClient.connections().empty());
        EXPECT_EQ(world.toasts, std::vector<std::string>{AudioAsrSuperService::kNotSetUpKey});
    }
    StreamingWorld world;
    EXPECT_TRUE(HXiFlyWebApiAsrService(world.base(), world.links()).isConfigured());
}

TEST(HXiFlyWebApiAsrService, AConnectionClosedWhileTheKeyIsHeldIsReplacedWithANewStream) {
    IatSession s;
    s.connection(0).open();
    // 2560 bytes make two frames; an unclean server close while the key is held opens a
    // replacement at once and resets the status, so the new stream begins with a status-0 frame.
    s.world.pcm(2560);
    s.connection(0).serverClose(1011, false);
    ASSERT_EQ(s.world.fakeClient.connections().size(), 2u);
    EXPECT_EQ(s.service.status(), 0);
    // Audio for the replacement waits until it opens.
    s.world.pcm(1280);
    EXPECT_TRUE(s.connection(1).sent.empty());
    s.connection(1).open();
    EXPECT_EQ(frames(s.connection(1)), (std::vector<std::string>{"0:1280"}));

    s.service.endAsrRecognition();
    // After the release, even a clean close brings no replacement.
    s.connection(1).serverClose(1000, true);
    EXPECT_EQ(s.world.fakeClient.connections().size(), 2u) << "no replacement after the end";
}

TEST(HXiFlyWebApiAsrService, EveryFiftyFiveTicksTheStreamRollsOverToANewConnection) {
    IatSession s;
    s.connection(0).open();
    auto& dispatch = s.world.dispatch;
    // Forty milliseconds of audio per 0.04 s of virtual time.
    auto speak = [&](double seconds) {
        for (int i = 0; i < static_cast<int>(seconds / 0.04 + 0.5); ++i) {
            s.world.pcm(1280);
            dispatch.advance(0.04);
        }
    };
    speak(54.0);
    EXPECT_EQ(frames(s.connection(0)).back(), "1:1280");
    // speak(0.12) is three steps and crosses the 54.1 s roll-over, which sends the last frame.
    speak(0.12);  // the 55th tick comes at 54.1 s
    auto first = frames(s.connection(0));
    EXPECT_EQ(first.back(), "2:0");
    size_t sentBeforeReply = first.size();
    // Ten more chunks arrive before the old stream's reply; they are kept for the next stream.
    speak(0.4);  // held back for the next stream, never sent after the last frame
    EXPECT_EQ(frames(s.connection(0)).size(), sentBeforeReply);
    s.connection(0).receive(reply("apd", "一", true));
    s.connection(0).finishClose();
    ASSERT_EQ(s.world.fakeClient.connections().size(), 2u);
    s.connection(1).open();
    // The next stream starts over with status 0.
    EXPECT_EQ(frames(s.connection(1)).front(), "0:1280");
    // speak(55.0) is 1375 steps; the second roll-over comes at 109.1 s.
    speak(55.0);  // the second roll-over at 109.1 s
    EXPECT_EQ(frames(s.connection(1)).back(), "2:0");
    s.connection(1).receive(reply("apd", "二", true));
    s.connection(1).finishClose();
    // 10.5 s more brings the session to 120 s with three connections and one final per finished
    // stream.
    speak(10.5);  // 120 s in all
    EXPECT_EQ(s.world.fakeClient.connections().size(), 3u);
    EXPECT_EQ(s.world.results.results(), (std::vector<std::string>{"一/3", "二/3"}));
    s.service.endAsrRecognition();
    // Ending the session leaves no timer behind.
    EXPECT_EQ(dispatch.pendingTimers(), 0u);
}

TEST(HXiFlyWebApiAsrService, AHostilePeerGetsNoReconnectionStormAndOneFinalPerStream) {
    IatSession s;
    // Six opens and unclean closes at the same virtual time give only three replacements;
    // advancing 0.1 s to the next tick allows one more.
    for (int i = 0; i < 6; ++i) {
        s.world.fakeClient.last().open();
        s.world.fakeClient.last().serverClose(1011, false);
    }
    EXPECT_EQ(s.world.fakeClient.connections().size(), 4u) << "three reconnections in a tick";
    s.world.dispatch.advance(0.1);  // the next tick brings one more
    ASSERT_EQ(s.world.fakeClient.connections().size(), 5u);
    auto& c = s.world.fakeClient.last();
    c.open();
    c.receive(reply("apd", "a", true));
    c.receive(reply("apd", "b", true));
    // Once a stream has had its final, later replies, finishing or not, report nothing.
    c.receive(reply("rpl", "c"));
    EXPECT_EQ(s.world.results.results(), std::vector<std::string>{"a/3"});
}

TEST(HXiFlyWebApiAsrService, ErrorRepliesReportNothingAndOddMessagesAreHarmless) {
    IatSession s;
    auto& c = s.connection(0);
    c.open();
    // Of these four messages (an error code, text that is not JSON, an array nested 200 deep and a
    // 3-byte binary message), exactly two reach the delegate, each as empty text with type 0, and
    // none closes the connection.
    c.receive(R"({"code":10165,"message":"invalid handle"})");
    c.receive("not json");
    c.receive(std::string(200, '[') + std::string(200, ']'));
    c.handlers.received({false, {1, 2, 3}});
    EXPECT_FALSE(c.closeRequested);
    EXPECT_EQ(s.world.results.results(), (std::vector<std::string>{"/0", "/0"}));
}

TEST(HXiFlyWebApiAsrService, MissingSettingsFailAtOnceAndNothingSecretIsLogged) {
    {
        // A missing secret is seen at begin: no connection and one toast, with the end call
        // afterwards adding nothing.
        StreamingWorld world;
        world.settings.erase(StreamingLinks::kIatApiSecret);
        HXiFlyWebApiAsrService service(world.base(), world.links());
        service.beginAsrRecognition();
        EXPECT_TRUE(world.fakeClient.connections().empty());
        EXPECT_EQ(world.toasts.size(), 1u);
        service.endAsrRecognition();
    }
    // Captures everything printed during a session with an unclean close; the log must name the
    // host but contain none of the listed credential strings or fragments.
    testing::internal::CaptureStdout();
    {
        IatSession s;
        s.connection(0).open();
        s.world.pcm(1280);
        s.connection(0).serverClose(1006, false);
        s.service.endAsrRecognition();
    }
    std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("connecting to iat.test"), std::string::npos);
    for (const char* secret : {"0123456789abcdef0123456789abcdef", "fedcba9876543210",
                               "authorization", "GDsRiIYUsSbAq0dYIMwEDh8oRcL", "YXBpX2tleT0i"})
        EXPECT_EQ(log.find(secret), std::string::npos) << secret;
}

// A peer that floods the session with long partial results: the text reaches the delegate whole,
// the log gets a bounded amount of each reply.
TEST(HXiFlyWebApiAsrService, AFloodingPeerGrowsTheLogByABoundedAmount) {
    IatSession s;
    auto& c = s.connection(0);
    c.open();
    // Eight replies of 1 MiB each, 8 MiB in all, must add less than 8 KiB to the log while each
    // reaches the delegate whole; the last is "rpl", so type 1.
    const std::string big(1 << 20, 'x');
    testing::internal::CaptureStdout();
    for (const char* pgs : {"apd", "rpl", "apd", "rpl", "apd", "rpl", "apd", "rpl"})
        c.receive(reply(pgs, big));
    const std::string logged = testing::internal::GetCapturedStdout();
    EXPECT_LT(logged.size(), 8u * 1024) << "8 MiB received";
    ASSERT_EQ(s.world.results.results().size(), 8u);
    EXPECT_EQ(s.world.results.results().back(), big + "/1");
}

// A service that takes the audio and then says nothing: the stream is closed after ten seconds
// with the text it showed, or, with none at the end of the session, the user is told. At a
// roll-over the new stream follows and no one is told anything.
TEST(HXiFlyWebApiAsrService, ASilentServiceAfterTheLastFrameClosesTheStreamWithWhatItShowed) {
    // Each case either ends the session or reaches the roll-over, then leaves the service silent.
    struct Case {
        const char* what;
        bool rollOver;                      // silent at a roll-over, not at the session's end
        std::vector<std::string> partials;  // replies before the silence
        std::vector<std::string> results;
        bool toast;
    } cases[] = {
        {"end, text shown", false, {reply("rpl", "你"), reply("rpl", "你好")},
         {"你/1", "你好/1", "/3"}, false},
        {"end, nothing shown", false, {}, {}, true},
        {"end, only an empty piece", false, {reply("rpl", "")}, {"/1"}, true},
        {"roll-over, text shown", true, {reply("apd", "一")}, {"一/2", "/3"}, false},
        {"roll-over, nothing shown", true, {}, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        IatSession s;
        auto& dispatch = s.world.dispatch;
        s.connection(0).open();
        s.world.pcm(2560);
        for (const auto& r : c.partials) s.connection(0).receive(r);
        // 54.15 s passes the roll-over, which sends the last frame just as a release would.
        if (c.rollOver)
            dispatch.advance(54.15);
        else
            s.service.endAsrRecognition();
        ASSERT_EQ(frames(s.connection(0)).back(), "2:0");
        // The deadline is ten seconds after the last frame: still open at 9.9 s, closed at 10.1 s.
        dispatch.advance(9.9);
        EXPECT_FALSE(s.connection(0).closeRequested) << "ten seconds to answer";
        dispatch.advance(0.2);
        EXPECT_TRUE(s.connection(0).closeRequested);
        // Shown text is reported before the empty type-3 final. Only the session's end toasts when
        // no text was shown; a reply with empty text counts as none, so "/1" is reported and the
        // user is still told. A silent roll-over tells no one.
        EXPECT_EQ(s.world.results.results(), c.results);
        EXPECT_EQ(s.world.toasts.size(), c.toast ? 1u : 0u);
        // A late answer changes nothing; the closing brings the next stream while the key is held.
        s.connection(0).receive(reply("apd", "late", true));
        s.connection(0).finishClose();
        EXPECT_EQ(s.world.results.results(), c.results);
        EXPECT_EQ(s.world.fakeClient.connections().size(), c.rollOver ? 2u : 1u);
        s.service.endAsrRecognition();
    }
}

// The same when the service closes the connection instead of answering: at once.
TEST(HXiFlyWebApiAsrService, AStreamClosedWithoutItsResultKeepsItsText) {
    // A server close after the release settles the stream at once, without waiting for the
    // deadline: the shown text with its empty final, or one toast.
    for (bool shown : {true, false}) {
        SCOPED_TRACE(shown ? "text shown" : "nothing shown");
        IatSession s;
        s.connection(0).open();
        s.world.pcm(1280);
        if (shown) s.connection(0).receive(reply("rpl", "好"));
        s.service.endAsrRecognition();
        s.connection(0).serverClose(1000, true);
        const std::vector<std::string> expected = {"好/1", "/3"};
        EXPECT_EQ(s.world.results.results(), shown ? expected : std::vector<std::string>());
        EXPECT_EQ(s.world.toasts.size(), shown ? 0u : 1u);
        // Twenty more seconds bring no second toast, and no timer is left.
        s.world.dispatch.advance(20);
        EXPECT_EQ(s.world.toasts.size(), shown ? 0u : 1u) << "told once";
        EXPECT_EQ(s.world.dispatch.pendingTimers(), 0u);
    }
}

}  // namespace
}  // namespace mivora

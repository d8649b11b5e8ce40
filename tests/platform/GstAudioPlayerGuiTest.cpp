#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/linux/GstAudioPlayer.h"
#include "support/LoopbackServer.h"
#include "support/WavFile.h"

namespace mivora {
namespace {

using Event = AudioPlayer::Event;

// A display test only so that it stays out of the sanitised unit run: a GStreamer plug-in's
// library constructor leaks a buffer there that is none of ours.
// Playbin fetches a WAV from a loopback server into a fake sink: it starts and plays to its end;
// a missing file fails; a new address replaces the sound that plays.
TEST(GstAudioPlayer, PlaysAnAddressToItsEndAndReportsFailures) {
    test::LoopbackServer server;
    test::ServedReply wav;
    wav.contentType = "audio/wav";
    wav.body = test::sineWav(0.2);
    server.on("/a.wav", wav);
    server.on("/missing.wav", test::ServedReply::json("{}", 404));

    GstAudioPlayer player("fakesink");
    ASSERT_TRUE(player.available());
    std::vector<Event> events;
    player.setEventHandler([&](Event e, const std::string&) { events.push_back(e); });

    player.play(server.url("/a.wav"));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return events.size() >= 2; }));
    EXPECT_EQ(events, (std::vector<Event>{Event::playing, Event::finished}));
    ASSERT_EQ(server.requests().size(), 1u);

    events.clear();
    player.play(server.url("/missing.wav"));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !events.empty(); }));
    EXPECT_EQ(events.back(), Event::failed);

    // Stopped before it ends: no further events; it plays again afterwards.
    events.clear();
    player.play(server.url("/a.wav"));
    player.pause();
    test::runMainLoopFor(0.4);
    EXPECT_TRUE(events.empty() || events == std::vector<Event>{Event::playing});
    events.clear();
    player.play(server.url("/a.wav"));
    EXPECT_TRUE(test::runMainLoopUntil(
        [&] { return !events.empty() && events.back() == Event::finished; }));
}

}  // namespace
}  // namespace mivora

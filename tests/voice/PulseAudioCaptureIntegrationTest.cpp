/*
 * Runs the real system capture against a private PulseAudio daemon whose default input plays a
 * sine, and checks that a session is recorded by HXAudioObjectManager as a 16 kHz WAV file. The
 * capture feeds ScriptedAsrService, which keeps every buffer in received, while recordPcm writes
 * the same buffers to the recorder. The file is then read back, and its header, loudness and pitch
 * are checked.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <vector>

#include "core/HXMouseInfoItem.h"
#include "fakes/ScriptedAsrService.h"
#include "support/LoopbackServer.h"
#include "support/PrivateSoundServer.h"
#include "support/TempHome.h"
#include "voice/HXAudioObjectManager.h"

namespace mivora {
namespace {

using Bytes = std::vector<uint8_t>;

// Reads a little-endian 32-bit value. The top byte is widened to uint32_t first, because shifting
// a byte of 128 or more left by 24 would overflow int.
uint32_t u32(const Bytes& b, size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

TEST(PulseAudioCapture, ASessionFromTheDefaultInputIsRecordedAsA16kHzWav) {
    // Skips instead of failing where PulseAudio is not installed.
    if (!test::PrivateSoundServer::installed())
        GTEST_SKIP() << "pulseaudio is not installed (scripts/setup.sh adds it)";
    test::TempHome home;
    test::PrivateSoundServer server(home.root() / "run", test::PrivateSoundServer::sineMicrophone(),
                                    "fake_mic");
    ASSERT_TRUE(server.started()) << "the private pulseaudio daemon did not start";

    HXAudioObjectManager recorder(
        HXSanboxFileManager::sharedManager(), [] { return std::string("2026-12-14 23:40:00"); },
        nullptr);
    // The real capture and input behind the contract; only the device record and the
    // permission answer are the test's.
    auto c = AudioAsrSuperService::Collaborators::system();
    c.mouseInfoItem = [] { return std::make_shared<HXMouseInfoItem>(); };
    c.microphoneAllowed = [] { return true; };
    c.audioLanguage = [] { return std::string("en_us"); };
    c.recordPcm = [&recorder](const Bytes& pcm) { recorder.writePcmData(pcm); };
    test::ScriptedAsrService service(c);

    recorder.beginRecord();
    service.beginAsrRecognition();
    ASSERT_NE(service.audioQueueCapture(), nullptr);
    // One second of sound.
    ASSERT_TRUE(test::runMainLoopUntil([&] { return service.received.size() >= 25; }))
        << "buffers received: " << service.received.size();
    service.endAsrRecognition();
    recorder.endRecord();
    test::runMainLoopFor(0.1);  // nothing arrives after the end

    const size_t buffers = service.received.size();
    for (const Bytes& b : service.received) ASSERT_EQ(b.size(), 1280u);
    std::ifstream in(recorder.filePath(), std::ios::binary);
    const Bytes file{std::istreambuf_iterator<char>(in), {}};
    // The file must be the 44-byte WAV header plus every buffer the service received, so the
    // recording saw exactly the same data.
    ASSERT_EQ(file.size(), 44 + buffers * 1280);
    // Offset 4 holds the RIFF size, which excludes the first 8 bytes; offset 24 holds the sample
    // rate, 28 the byte rate and 40 the data size.
    EXPECT_EQ(u32(file, 4), file.size() - 8);
    EXPECT_EQ(u32(file, 24), 16000u);
    EXPECT_EQ(u32(file, 28), 32000u);
    EXPECT_EQ(u32(file, 40), buffers * 1280);

    // A steady tone: its level, and about 880 zero crossings a second.
    const Bytes pcm(file.begin() + 44, file.end());
    const int level = HXAudioObjectManager::levelOfPcm(pcm);
    EXPECT_GE(level, 60);
    EXPECT_LE(level, 87);
    int crossings = 0;
    int16_t previous = 0;
    // Counts sign changes between neighbouring little-endian samples, with previous starting at 0,
    // which counts as non-negative. A sine crosses zero twice a period, so 880 a second matches a
    // 440 Hz tone, allowing 60 either way.
    for (size_t i = 0; i + 1 < pcm.size(); i += 2) {
        const auto s = static_cast<int16_t>(pcm[i] | (pcm[i + 1] << 8));
        if ((s >= 0) != (previous >= 0)) ++crossings;
        previous = s;
    }
    const double seconds = pcm.size() / 32000.0;
    EXPECT_NEAR(crossings / seconds, 880, 60) << "level " << level;
}

}  // namespace
}  // namespace mivora

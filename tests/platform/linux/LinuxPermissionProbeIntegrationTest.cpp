#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/linux/LinuxPermissionProbe.h"
#include "support/PrivateSoundServer.h"
#include "support/TempHome.h"

namespace mivora {
namespace {

// The probe against a sound server of the test's own: a microphone, none at all, or only the
// monitor of an output. No source is a missing device, never a missing permission.
TEST(LinuxPermissionProbeIntegration, TheSoundServersSourcesDecideTheTwoAnswers) {
    if (!test::PrivateSoundServer::installed())
        GTEST_SKIP() << "pulseaudio is not installed (scripts/setup.sh adds it)";
    const struct {
        const char* name;
        std::vector<std::string> modules;
        std::optional<std::string> defaultSource;
        bool hasSource;
    } cases[] = {
        {"a microphone", test::PrivateSoundServer::sineMicrophone(), "fake_mic", true},
        {"no source at all", {}, std::nullopt, false},
        {"only an output's monitor", {"module-null-sink sink_name=speakers"}, std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempHome home;
        test::PrivateSoundServer server(home.root() / "run", c.modules, c.defaultSource);
        ASSERT_TRUE(server.started()) << "the private pulseaudio daemon did not start";
        // No ALSA devices: only the server answers.
        LinuxPermissionProbe probe(AlsaCaptureDevices({home.root() / "pcm", home.root() / "snd"}));
        const auto in = probe.soundInput();
        EXPECT_EQ(in.hasSource, c.hasSource);
        EXPECT_EQ(in.access, PermissionProbe::kAuthorized);
        EXPECT_EQ(probe.hasCaptureSource(), c.hasSource);
        EXPECT_EQ(probe.microphoneAuthorization(), PermissionProbe::kAuthorized);
    }
}

}  // namespace
}  // namespace mivora

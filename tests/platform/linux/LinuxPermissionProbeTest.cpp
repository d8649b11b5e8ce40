/*
 * Checks how the Linux probe turns a sound server's answer and the kernel's ALSA capture list into
 * two answers: whether a capture source exists, and whether access is authorized, denied or not
 * determined. The parser test feeds kernel-style list text straight to AlsaCaptureDevices::parse.
 * AlsaFolder writes such a list and one device node under a temporary home, so the static
 * soundInputFrom can be driven case by case. The last two tests point PULSE_SERVER at a path with
 * no server, or at a socket that never replies, so the real probe has to fall back to ALSA or give
 * up.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>

#include "platform/linux/AlsaCaptureDevices.h"
#include "platform/linux/LinuxPermissionProbe.h"
#include "support/ScopedEnv.h"
#include "support/SilentUnixSocket.h"
#include "support/TempHome.h"

namespace mivora {
namespace {

namespace fs = std::filesystem;
using Device = AlsaCaptureDevices::Device;
using Server = LinuxPermissionProbe::ServerAnswer::Server;

TEST(AlsaCaptureDevices, TheKernelsListGivesItsCaptureDevices) {
    // A line counts only when its last colon-separated field names capture: "01-00: USB Audio :
    // USB Audio : capture 1" gives card 1, device 0. The last case holds malformed lines: a
    // non-numeric card, a negative card, a missing colon, a card number out of range and an extra
    // dash. Each one is dropped without any error.
    const struct {
        const char* text;
        std::vector<Device> devices;
    } cases[] = {
        {"00-00: ALC3246 Analog : ALC3246 Analog : playback 1 : capture 1\n"
         "00-03: HDMI 0 : HDMI 0 : playback 1\n"
         "01-00: USB Audio : USB Audio : capture 1\n",
         {{0, 0}, {1, 0}}},
        {"12-07: Mic : Mic : capture 1", {{12, 7}}},
        {"", {}},
        {"00-03: HDMI 0 : HDMI 0 : playback 1\n", {}},
        // Only the direction after the last separator counts, not a name that reads like one.
        {"02-01: capture 1 : x : capture 1 : playback 1\n", {}},
        {"x-0: a : b : capture 1\n-1-0: a : b : capture 1\n00-00 a : b : capture 1\n"
         "99999999999-0: a : b : capture 1\n0-0-0 : capture 1\n",
         {}},
    };
    // The text is streamed with each failure so the failing case can be told apart.
    for (const auto& c : cases) EXPECT_EQ(AlsaCaptureDevices::parse(c.text), c.devices) << c.text;
}

// Kernel lists and device nodes in a folder of the test's own.
struct AlsaFolder {
    test::TempHome home;
    // paths is built from home.root(), so it must stay declared after home: members are
    // initialised in declaration order.
    AlsaCaptureDevices::Paths paths{home.root() / "pcm", home.root() / "snd"};

    AlsaFolder() { fs::create_directories(paths.nodes); }
    // Each call rewrites the list, then removes and optionally recreates the node, so one folder
    // can serve several configurations in turn. A missing node is what makes a listed device fail
    // to open.
    AlsaCaptureDevices devices(const std::string& list, bool nodeOpens) {
        std::ofstream(paths.pcmList) << list;
        fs::remove(paths.nodes / "pcmC0D0c");
        if (nodeOpens) std::ofstream(paths.nodes / "pcmC0D0c") << "";
        return AlsaCaptureDevices(paths);
    }
};

// Card 0, device 0 is a capture device, which is the one node AlsaFolder writes.
constexpr const char* kOneMicrophone = "00-00: Analog : Analog : playback 1 : capture 1\n";

TEST(LinuxPermissionProbe, TheServersAnswerAndAlsaMakeTheTwoAnswers) {
    using P = PermissionProbe;
    // Each case sets a server answer, an ALSA state and the expected pair. Once the server has
    // answered, ALSA is ignored: the first case has no ALSA device yet has a source. A refusal is
    // a denial. Silence leaves access undetermined, and the source comes from the server's list if
    // it got that far, from ALSA otherwise. With no server, ALSA decides both. Having no source at
    // all counts as authorized.
    const struct {
        const char* name;
        LinuxPermissionProbe::ServerAnswer answer;
        const char* alsaList;
        bool nodeOpens;
        bool hasSource;
        int64_t access;
    } cases[] = {
        {"a source that opens", {Server::answered, true, true, true}, "", false, true,
         P::kAuthorized},
        {"a source that does not open", {Server::answered, true, true, false}, kOneMicrophone,
         true, true, P::kDenied},
        {"no source: nothing refuses", {Server::answered, true, false, false}, kOneMicrophone,
         true, false, P::kAuthorized},
        {"the server refuses us", {Server::refused}, kOneMicrophone, true, true, P::kDenied},
        {"a silent server after its list", {Server::silent, true, false, false}, kOneMicrophone,
         true, false, P::kNotDetermined},
        {"a silent server before its list", {Server::silent}, kOneMicrophone, true, true,
         P::kNotDetermined},
        {"no server, a device that opens", {Server::absent}, kOneMicrophone, true, true,
         P::kAuthorized},
        {"no server, a device that does not", {Server::absent}, kOneMicrophone, false, true,
         P::kDenied},
        {"no server, no device", {Server::absent}, "", false, false, P::kAuthorized},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AlsaFolder folder;
        const auto alsa = folder.devices(c.alsaList, c.nodeOpens);
        // The last argument asks for access to be judged; passing false asks only for the source
        // list.
        const auto in = LinuxPermissionProbe::soundInputFrom(c.answer, alsa, true);
        EXPECT_EQ(in.hasSource, c.hasSource);
        EXPECT_EQ(in.access, c.access);
        // The source list alone says nothing about access.
        const auto listed = LinuxPermissionProbe::soundInputFrom(c.answer, alsa, false);
        EXPECT_EQ(listed.hasSource, c.hasSource);
        // A refusal already is an answer about access, so that case's list-only access is left
        // unchecked.
        if (c.answer.server != Server::refused) {
            EXPECT_EQ(listed.access, P::kNotDetermined);
        }
    }
}

TEST(LinuxPermissionProbe, WithoutASoundServerTheKernelsDevicesAnswer) {
    AlsaFolder folder;
    // Nothing listens at this path, so the probe finds no server and only the kernel's list and
    // nodes answer.
    test::ScopedEnv nowhere("PULSE_SERVER", "unix:" + (folder.home.root() / "no-server").string());
    for (bool opens : {true, false}) {
        // The same folder serves both passes, because devices() recreates or removes the node each
        // time.
        LinuxPermissionProbe probe(folder.devices(kOneMicrophone, opens));
        const auto in = probe.soundInput();
        EXPECT_TRUE(in.hasSource);
        EXPECT_EQ(in.access, opens ? PermissionProbe::kAuthorized : PermissionProbe::kDenied);
        EXPECT_TRUE(probe.hasCaptureSource());
    }
    LinuxPermissionProbe none(folder.devices("", false));
    EXPECT_FALSE(none.hasCaptureSource());
    EXPECT_EQ(none.microphoneAuthorization(), PermissionProbe::kAuthorized)
        << "no device is not a refusal";
}

// A server that takes the connection and never says a word: the probe gives up within its
// limit, and says nothing about access.
TEST(LinuxPermissionProbe, AStalledServerIsGivenUpOn) {
    AlsaFolder folder;
    // The socket accepts connections and never writes anything.
    test::SilentUnixSocket silent(folder.home.root() / "stalled");
    ASSERT_TRUE(silent.listening());
    test::ScopedEnv stalled("PULSE_SERVER", "unix:" + silent.path().string());

    LinuxPermissionProbe probe(folder.devices(kOneMicrophone, true));
    const auto start = std::chrono::steady_clock::now();
    const auto in = probe.soundInput();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(in.access, PermissionProbe::kNotDetermined);
    EXPECT_TRUE(in.hasSource) << "the kernel still lists the device";
    // This holds only if the probe's own timeout is under five seconds.
    EXPECT_LT(took.count(), 5.0);
}

}  // namespace
}  // namespace mivora

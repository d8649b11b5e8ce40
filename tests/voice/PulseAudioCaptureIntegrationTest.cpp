#include <glib.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "core/HXMouseInfoItem.h"
#include "fakes/ScriptedAsrService.h"
#include "support/LoopbackServer.h"
#include "support/TempHome.h"
#include "voice/HXAudioObjectManager.h"

namespace mivora {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Runs a program from PATH without a shell; its exit status, or -1 when it could not start.
int run(const std::vector<std::string>& args, std::string* output = nullptr) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    gchar* out = nullptr;
    gint status = 0;
    GError* error = nullptr;
    const bool ok = g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr,
                                 nullptr, &out, nullptr, &status, &error);
    g_clear_error(&error);
    if (output && out) *output = out;
    g_free(out);
    if (!ok) return -1;
    return g_spawn_check_wait_status(status, nullptr) ? 0 : 1;
}

// A private sound server whose default input is a 440 Hz sine at 16 kHz, for this test only.
class PrivateSoundServer {
  public:
    explicit PrivateSoundServer(const fs::path& runtime) : runtime_(runtime) {
        fs::create_directories(runtime_);
        fs::permissions(runtime_, fs::perms::owner_all);
        const char* old = std::getenv("XDG_RUNTIME_DIR");
        if (old) oldRuntime_ = old;
        setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
        setenv("PULSE_SERVER", ("unix:" + (runtime_ / "pulse" / "native").string()).c_str(), 1);
        started_ =
            run({"pulseaudio", "--daemonize=yes", "--exit-idle-time=-1", "-n",
                 "--load=module-native-protocol-unix",
                 "--load=module-sine-source rate=16000 frequency=440 source_name=fake_mic"}) == 0;
        if (started_) started_ = run({"pactl", "set-default-source", "fake_mic"}) == 0;
    }
    ~PrivateSoundServer() {
        if (run({"pulseaudio", "-k"}) != 0) {
            // Only the daemon this test started, by the id it wrote.
            std::ifstream pidFile(runtime_ / "pulse" / "pid");
            pid_t pid = 0;
            if (pidFile >> pid && pid > 1) kill(pid, SIGTERM);
        }
        unsetenv("PULSE_SERVER");
        if (oldRuntime_)
            setenv("XDG_RUNTIME_DIR", oldRuntime_->c_str(), 1);
        else
            unsetenv("XDG_RUNTIME_DIR");
    }
    bool started() const { return started_; }

  private:
    fs::path runtime_;
    std::optional<std::string> oldRuntime_;
    bool started_ = false;
};

bool havePulseAudio() {
    gchar* path = g_find_program_in_path("pulseaudio");
    const bool found = path != nullptr;
    g_free(path);
    return found;
}

uint32_t u32(const Bytes& b, size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

TEST(PulseAudioCapture, ASessionFromTheDefaultInputIsRecordedAsA16kHzWav) {
    if (!havePulseAudio()) GTEST_SKIP() << "pulseaudio is not installed (scripts/setup.sh adds it)";
    test::TempHome home;
    PrivateSoundServer server(home.root() / "run");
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
    ASSERT_TRUE(test::runMainLoopUntil([&] { return service.received.size() >= 25; }, 10))
        << "buffers received: " << service.received.size();
    service.endAsrRecognition();
    recorder.endRecord();
    test::runMainLoopFor(0.1);  // nothing arrives after the end

    const size_t buffers = service.received.size();
    for (const Bytes& b : service.received) ASSERT_EQ(b.size(), 1280u);
    std::ifstream in(recorder.filePath(), std::ios::binary);
    const Bytes file{std::istreambuf_iterator<char>(in), {}};
    ASSERT_EQ(file.size(), 44 + buffers * 1280);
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

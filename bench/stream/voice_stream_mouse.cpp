// A mouse on a private system bus that holds its voice key and streams speech as mSBC over the
// Bluetooth LE link in real time, while it measures the processor time the application spends:
// all of it, and its recogniser thread apart. Beside it, in this process, the same recogniser
// takes the same audio at the same pace, so every figure comes from one run.
//   voice_stream_mouse <bus-address> <application-pid> <seconds>
// Prints one line of figures; exits 0 when everything outside the application's recogniser costs
// at most half of what the recogniser alone costs, 1 when it costs more, 2 when it could not run.
#include <dirent.h>
#include <glib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/Dispatch.h"
#include "platform/linux/PocketSphinxRecognizer.h"
#include "support/FakeBluez.h"
#include "support/SbcFrames.h"
#include "support/SpokenAudio.h"

using namespace mivora;
using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

namespace {

constexpr const char* kSentences[] = {
    "please open the browser and search the web for the weather",
    "write a short note to the team about the meeting tomorrow morning",
    "the quick brown fox jumps over the lazy dog",
};
constexpr double kFrameSeconds = 120.0 / 16000.0;  // one mSBC frame

struct CpuTicks {
    long total = 0;       // the whole process
    long recogniser = 0;  // its threads named asr.sphinx
};

// utime + stime of one /proc stat file; the name in parentheses may hold spaces.
std::optional<std::pair<std::string, long>> statOf(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    if (!std::getline(in, line)) return std::nullopt;
    const size_t open = line.find('('), close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos) return std::nullopt;
    std::istringstream rest(line.substr(close + 2));
    std::string field;
    long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14) utime = std::atol(field.c_str());
        if (i == 15) stime = std::atol(field.c_str());
    }
    return std::make_pair(line.substr(open + 1, close - open - 1), utime + stime);
}

CpuTicks ticksOf(pid_t pid) {
    CpuTicks ticks;
    const std::string base = "/proc/" + std::to_string(pid);
    if (auto all = statOf(base + "/stat")) ticks.total = all->second;
    if (DIR* dir = opendir((base + "/task").c_str())) {
        while (dirent* entry = readdir(dir)) {
            if (entry->d_name[0] == '.') continue;
            auto thread = statOf(base + "/task/" + entry->d_name + "/stat");
            if (thread && thread->first == "asr.sphinx") ticks.recogniser += thread->second;
        }
        closedir(dir);
    }
    return ticks;
}

void runFor(double seconds) {
    const auto until = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < until) g_main_context_iteration(nullptr, FALSE), g_usleep(2000);
}

bool runUntil(double seconds, const std::function<bool()>& done) {
    const auto until = Clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (Clock::now() >= until) return false;
        g_main_context_iteration(nullptr, FALSE);
        g_usleep(2000);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <bus-address> <application-pid> <seconds>\n", argv[0]);
        return 2;
    }
    const pid_t app = static_cast<pid_t>(std::atol(argv[2]));
    const double seconds = std::atof(argv[3]);

    // The speech, looped with a pause between sentences until the press is long enough.
    std::vector<int16_t> pcm;
    const std::vector<int16_t> pause(8000, 0);
    while (pcm.size() < seconds * 16000) {
        for (const char* sentence : kSentences) {
            const Bytes spoken = test::spokenPcm(sentence);
            if (spoken.empty()) {
                std::fprintf(stderr, "espeak-ng or sox missing\n");
                return 2;
            }
            for (size_t i = 0; i + 1 < spoken.size(); i += 2)
                pcm.push_back(static_cast<int16_t>(spoken[i] | (spoken[i + 1] << 8)));
            pcm.insert(pcm.end(), pause.begin(), pause.end());
        }
    }
    pcm.resize(static_cast<size_t>(seconds * 16000) / 120 * 120);
    test::LibSbc encoder(test::LibSbc::Kind::Msbc);
    const std::vector<Bytes> frames = encoder.encode(pcm);

    test::FakeBluez mouse(argv[1]);
    mouse.commandUuid = "0000b03f-0000-1000-8000-00805f9b34fb";
    if (!mouse.ok()) {
        std::fprintf(stderr, "bus: %s\n", mouse.error().c_str());
        return 2;
    }
    const std::string subscribed = std::string("StartNotify ") + test::FakeBluez::kNotify;
    if (!runUntil(60, [&] {
            for (const auto& call : mouse.calls)
                if (call == subscribed) return true;
            return false;
        })) {
        std::fprintf(stderr, "the application never subscribed to the mouse\n");
        return 2;
    }
    // What the mouse answers to the link's information request: a Bluetooth LE mouse, 80 % charged.
    mouse.notify(test::FakeBluez::kNotify, {0x0a, 0x00, 0x00, 80, 1, 0x00, 0x05, 0x3a, 1, 0x10,
                                            0x12, 0x34, 0x56, 0x78, 0x9a, 0xbc});
    runFor(3);  // the link's own requests settle

    PocketSphinxRecognizer alone(Dispatch::shared());
    SpeechRecognizer::Options options;
    options.partialResults = true;
    options.addsPunctuation = true;
    std::string aloneText;
    bool aloneDone = false;
    auto task = alone.recognitionTask(
        "en", options,
        [&](const std::optional<SpeechRecognitionResult>& result,
            const std::optional<SpeechRecognitionError>& error) {
            if (result) aloneText = result->text;
            if (error || (result && result->isFinal)) aloneDone = true;
        });
    if (!task) {
        std::fprintf(stderr, "no English model\n");
        return 2;
    }

    mouse.notify(test::FakeBluez::kNotify, {0x0A, 0x06, 0x00, 0x00, 0x00, 0x21, 0x00, 0x00});
    const CpuTicks appBefore = ticksOf(app);
    const CpuTicks ownBefore = ticksOf(getpid());
    const auto start = Clock::now();
    size_t sent = 0;
    while (sent < frames.size()) {
        const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        for (; sent < frames.size() && sent * kFrameSeconds <= elapsed; ++sent) {
            Bytes report(64, 0);
            report[0] = 0x0A, report[1] = 0x01, report[2] = 0x39;
            std::copy_n(frames[sent].begin(), std::min<size_t>(frames[sent].size(), 57),
                        report.begin() + 3);
            mouse.notify(test::FakeBluez::kNotify, report);
            const int16_t* at = pcm.data() + sent * 120;
            Bytes chunk(240);
            for (size_t i = 0; i < 120; ++i) {
                chunk[2 * i] = static_cast<uint8_t>(at[i]);
                chunk[2 * i + 1] = static_cast<uint8_t>(at[i] >> 8);
            }
            task->appendAudio(chunk);
        }
        g_main_context_iteration(nullptr, FALSE);
        g_usleep(3000);
    }
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    const CpuTicks appAfter = ticksOf(app);
    const CpuTicks ownAfter = ticksOf(getpid());
    mouse.notify(test::FakeBluez::kNotify, {0x0A, 0x06, 0x00, 0x00, 0x00, 0x22, 0x00, 0x00});
    task->endAudio();
    runUntil(20, [&] { return aloneDone; });
    runFor(2);

    const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
    auto share = [&](long ticks) { return 100.0 * static_cast<double>(ticks) / tick / wall; };
    const double total = share(appAfter.total - appBefore.total);
    const double recogniser = share(appAfter.recogniser - appBefore.recogniser);
    const double other = total - recogniser;
    const double aloneShare = share(ownAfter.recogniser - ownBefore.recogniser);
    std::printf(
        "streamed %.1f s of mSBC in %zu reports: application %.1f%% of one core, its recogniser "
        "%.1f%%, the rest %.1f%%; the recogniser alone %.1f%% (rest / alone %.2f, at most 0.50)\n",
        wall, frames.size(), total, recogniser, other, aloneShare,
        aloneShare > 0 ? other / aloneShare : 0.0);
    std::fprintf(stderr, "recogniser alone heard: %s\n", aloneText.c_str());
    if (recogniser <= 0) {
        std::fprintf(stderr, "the application's recogniser never ran: no voice session?\n");
        return 2;
    }
    return other <= 0.5 * aloneShare ? 0 : 1;
}

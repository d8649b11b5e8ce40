/*
 * Makes test speech by running two command-line tools inside a fresh temporary folder: espeak-ng
 * writes a WAV of the text, sox converts that WAV to raw PCM, and the raw bytes are read back
 * before the folder is deleted. A missing tool, a failed folder, or a failed step yields an empty
 * vector. sessionBuffers then slices any PCM into fixed-size chunks in order.
 */
#include "support/SpokenAudio.h"

#include <glib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace mivora::test {

namespace fs = std::filesystem;

namespace {

// Runs argv synchronously, found through PATH, with stdout and stderr discarded. It answers true
// only when the spawn worked and the child exited normally with status zero. The char pointers
// point into argv's own strings, so argv is taken by value to keep them alive through the call.
bool runQuietly(std::vector<std::string> argv) {
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    gint status = 0;
    GError* error = nullptr;
    gboolean ok = g_spawn_sync(
        nullptr, args.data(), nullptr,
        GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL),
        nullptr, nullptr, nullptr, nullptr, &status, &error);
    if (error) g_error_free(error);
    return ok && g_spawn_check_wait_status(status, nullptr);
}

bool onPath(const char* tool) {
    gchar* found = g_find_program_in_path(tool);
    g_free(found);
    return found != nullptr;
}

}  // namespace

bool speechToolsAvailable() {
    return onPath("espeak-ng") && onPath("sox");
}

std::vector<uint8_t> spokenPcm(const std::string& text, int wordsPerMinute) {
    if (!speechToolsAvailable()) return {};
    gchar* dir = g_dir_make_tmp("spoken-XXXXXX", nullptr);
    if (!dir) return {};
    fs::path folder(dir);
    g_free(dir);
    const fs::path wav = folder / "speech.wav";
    const fs::path raw = folder / "speech.raw";
    std::vector<uint8_t> pcm;
    // The text follows "--" so a text starting with a dash is not taken as an option. The sox step
    // runs only if espeak-ng succeeded.
    if (runQuietly({"espeak-ng", "-v", "en-us", "-s", std::to_string(wordsPerMinute), "-w",
                    wav.string(), "--", text}) &&
        runQuietly({"sox", wav.string(), "-r", "16000", "-c", "1", "-b", "16", "-e",
                    "signed-integer", "-L", "-t", "raw", raw.string()})) {
        std::ifstream in(raw, std::ios::binary);
        pcm.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // The error_code overload keeps clean-up from throwing; the PCM is returned even if removal
    // fails.
    std::error_code ec;
    fs::remove_all(folder, ec);
    return pcm;
}

std::vector<std::vector<uint8_t>> sessionBuffers(const std::vector<uint8_t>& pcm) {
    // 1280 bytes is 640 16-bit samples, which is 40 ms at 16 kHz. For 3000 bytes of PCM the
    // buffers are 1280, 1280 and 440 bytes; empty PCM gives no buffers.
    constexpr size_t kBuffer = 1280;
    std::vector<std::vector<uint8_t>> buffers;
    for (size_t at = 0; at < pcm.size(); at += kBuffer) {
        size_t end = std::min(pcm.size(), at + kBuffer);
        buffers.emplace_back(pcm.begin() + at, pcm.begin() + end);
    }
    return buffers;
}

}  // namespace mivora::test

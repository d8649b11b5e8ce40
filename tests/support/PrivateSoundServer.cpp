/*
 * Gives a test its own PulseAudio daemon. It points XDG_RUNTIME_DIR and PULSE_SERVER at a folder
 * of its own and spawns pulseaudio, and pactl when needed, directly from PATH. The destructor
 * stops that daemon and restores both variables. The variables are process-wide, so any client
 * made while the object lives reaches this daemon.
 */
#include "support/PrivateSoundServer.h"

#include <glib.h>
#include <signal.h>

#include <cstdlib>
#include <fstream>

namespace mivora::test {

namespace {

namespace fs = std::filesystem;

// Runs a program from PATH without a shell: whether it exited with 0.
bool run(const std::vector<std::string>& args) {
    // argv points into the strings of args. A status counts as success only when the child exited
    // normally with 0.
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    gint status = 0;
    GError* error = nullptr;
    const bool ok = g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr,
                                 nullptr, nullptr, nullptr, &status, &error);
    g_clear_error(&error);
    return ok && g_spawn_check_wait_status(status, nullptr);
}

}  // namespace

PrivateSoundServer::PrivateSoundServer(const fs::path& runtime,
                                       const std::vector<std::string>& modules,
                                       const std::optional<std::string>& defaultSource)
    : runtime_(runtime) {
    fs::create_directories(runtime_);
    fs::permissions(runtime_, fs::perms::owner_all);
    // The old value is kept so the destructor can put it back, or unset the variable when there
    // was none.
    if (const char* old = std::getenv("XDG_RUNTIME_DIR")) oldRuntime_ = old;
    setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
    setenv("PULSE_SERVER", ("unix:" + (runtime_ / "pulse" / "native").string()).c_str(), 1);
    // -n skips the default script, so only the native socket module and the given modules load;
    // --exit-idle-time=-1 keeps the daemon from quitting while idle.
    std::vector<std::string> args = {"pulseaudio", "--daemonize=yes", "--exit-idle-time=-1", "-n",
                                     "--load=module-native-protocol-unix"};
    for (const auto& m : modules) args.push_back("--load=" + m);
    started_ = run(args);
    // Setting the default source needs a running daemon, so it runs only after a successful start,
    // and its failure also counts as not started.
    if (started_ && defaultSource) started_ = run({"pactl", "set-default-source", *defaultSource});
}

PrivateSoundServer::~PrivateSoundServer() {
    // Asks the daemon to quit. If that fails, SIGTERM goes to the pid read from the runtime
    // folder; 0 and 1 are skipped.
    if (!run({"pulseaudio", "-k"})) {
        // Only the daemon this object started, by the id it wrote.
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

bool PrivateSoundServer::installed() {
    gchar* path = g_find_program_in_path("pulseaudio");
    const bool found = path != nullptr;
    g_free(path);
    return found;
}

}  // namespace mivora::test

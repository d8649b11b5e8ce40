#include "platform/linux/WebKitModule.h"

#include <dlfcn.h>
#include <glib.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <future>
#include <mutex>
#include <string>
#include <system_error>
#include <utility>

namespace mivora {

namespace {

constexpr const char* kModuleName = "libmivora-webkit.so";

struct Loaded {
    WebKitContextFactory factory = nullptr;
    std::string error;
};

// Beside the program in a build folder, in lib/mivora of the installation otherwise.
std::filesystem::path modulePath() {
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return kModuleName;
    const std::filesystem::path dir = exe.parent_path();
    const std::filesystem::path beside = dir / kModuleName;
    if (std::filesystem::exists(beside, ec)) return beside;
    return dir.parent_path() / "lib" / "mivora" / kModuleName;
}

Loaded load() {
    const std::string path = modulePath().string();
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) return {nullptr, ::dlerror()};
    // Kept loaded for the life of the process, as a linked library would be.
    auto* factory =
        reinterpret_cast<WebKitContextFactory>(::dlsym(handle, "mivora_webkit_context_new"));
    if (!factory) return {nullptr, path + ": no mivora_webkit_context_new"};
    return {factory, {}};
}

std::shared_future<Loaded>& loading() {
    static auto* future = new std::shared_future<Loaded>();  // never destroyed
    return *future;
}

std::once_flag& started() {
    static std::once_flag once;
    return once;
}

std::atomic<bool>& ended() {
    static std::atomic<bool> flag{false};
    return flag;
}

// Main loop only. What is asked for while they run queues behind them.
std::deque<std::function<void()>>& waiting() {
    static auto* callbacks = new std::deque<std::function<void()>>();  // never destroyed
    return *callbacks;
}

gboolean runWaiting(gpointer) {
    while (!waiting().empty()) {
        std::function<void()> f = std::move(waiting().front());
        waiting().pop_front();
        f();
    }
    return G_SOURCE_REMOVE;
}

// On the helper thread: the main loop hears of the end once it has drawn what is pending.
Loaded loadAndTell() {
    Loaded loaded = load();
    ended().store(true);
    g_idle_add(runWaiting, nullptr);
    return loaded;
}

}  // namespace

void startLoadingWebKitModule() {
    if (mivora_webkit_context_new) return;
    std::call_once(started(), [] {
        try {
            loading() = std::async(std::launch::async, loadAndTell).share();
        } catch (const std::system_error&) {
            // No thread to spare: the first web view loads it itself.
            loading() = std::async(std::launch::deferred, load).share();
            ended().store(true);
        }
    });
}

bool webKitModuleReady() {
    if (mivora_webkit_context_new) return true;
    startLoadingWebKitModule();
    return ended().load() && waiting().empty();
}

void whenWebKitModuleReady(std::function<void()> f) {
    if (webKitModuleReady()) return f();
    waiting().push_back(std::move(f));
}

WebKitContextFactory webKitContextFactory() {
    if (mivora_webkit_context_new) return mivora_webkit_context_new;
    startLoadingWebKitModule();
    const Loaded& loaded = loading().get();
    if (!loaded.factory) {
        // As the dynamic loader does for a missing library.
        std::fprintf(stderr, "mivora: cannot load the web engine: %s\n", loaded.error.c_str());
        std::fflush(nullptr);
        std::_Exit(127);
    }
    return loaded.factory;
}

}  // namespace mivora

// The page host's message handling on any message body and any callback name, over a recording
// web view and router: nothing may crash or throw, only the top document of a served page reaches
// the router (never a frame), every reply script calls a plain function name, a window request
// loads only a web address and only when the user clicked for it (a frame's request without a
// click loads, opens and downloads nothing), and only web addresses go to the browser.
// fuzz-source: src/core/JsonParse.cpp
// fuzz-source: src/core/Log.cpp
// fuzz-source: src/core/LogText.cpp
// fuzz-source: src/core/NotificationCenter.cpp
// fuzz-source: src/home/page/HomeBaseWebView.cpp
// fuzz-source: src/home/page/HomeContentView.cpp
// fuzz-source: src/home/page/NavigationRules.cpp
// fuzz-source: src/home/page/PageAddress.cpp
// fuzz-source: src/home/page/ShownDocument.cpp
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "../tests/fakes/FakeWebView.h"
#include "../tests/fakes/FakeWorkspace.h"
#include "../tests/fakes/RecordingPageRouter.h"
#include "core/NotificationCenter.h"
#include "home/page/HomeContentView.h"
#include "home/page/PageAddress.h"
#include "home/page/PageHostServices.h"
#include "platform/Dispatch.h"

namespace {

using namespace mivora;

// Runs what is queued when asked; timers never fire.
struct QueueDispatch : Dispatch {
    std::deque<std::function<void()>> queue;
    void async(std::function<void()> fn) override { queue.push_back(std::move(fn)); }
    TimerHandle after(double, std::function<void()>) override { return {}; }
    TimerHandle every(double, std::function<void()>) override { return {}; }
    void background(std::function<void()> work) override { queue.push_back(std::move(work)); }
    void run() {
        while (!queue.empty()) {
            auto fn = std::move(queue.front());
            queue.pop_front();
            fn();
        }
    }
};

const std::filesystem::path kPages = "/nonexistent-mivora-fuzz/pages";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint8_t mode = data[0];
    const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
    const size_t cut = rest.find('\0');
    const std::string first = rest.substr(0, cut);
    const std::string second = cut == std::string::npos ? std::string() : rest.substr(cut + 1);

    QueueDispatch dispatch;
    NotificationCenter center;
    test::FakeWebContext context;
    test::RecordingPageRouter router;
    router.reply = [](const std::string& request) {
        return nlohmann::json{{"request", request}}.dump(-1, ' ', false,
                                                         nlohmann::json::error_handler_t::replace);
    };
    PageHostServices services;
    services.context = &context;
    services.dispatch = &dispatch;
    services.center = &center;
    services.router = [&]() -> PageRequestRouter& { return router; };
    services.pagesFolder = [] { return kPages; };
    services.makerHosts = [] { return std::string("maker.example"); };
    test::FakeWorkspace workspace;
    services.workspace = &workspace;
    services.userManualUrl = [] { return std::string("https://maker.example/manual"); };
    services.vendorDomain = [] { return std::string("vendor.example"); };
    size_t downloads = 0;
    services.downloadFile = [&](const std::string&, std::function<void()> finished) {
        downloads++;
        finished();
    };
    services.webLanguageCode = [&] { return second; };
    services.userToken = [&] { return std::optional<std::string>(first); };

    static const char* pages[] = {"file:///nonexistent-mivora-fuzz/pages/common/index.html#/device",
                                  "https://maker.example/x", "https://evil.test/maker.example",
                                  "file:///etc/passwd"};
    const bool trusted = (mode & 3) < 2;
    {
        HomeContentView view(services);
        test::FakeWebView& web = *context.last();
        web.finishLoad((mode & 4) ? first : pages[mode & 3]);
        const bool served = (mode & 4) ? web.delegate != nullptr &&
                                             (page_address::isOwnPage(first, kPages) ||
                                              page_address::isMakerOrigin(first, "maker.example"))
                                       : trusted;
        web.evaluations.clear();
        const std::string request = nlohmann::json{{"request", first}, {"onSuccess", second}}.dump(
            -1, ' ', false, nlohmann::json::error_handler_t::replace);
        // A frame's messages and the top document's with a key of its choosing.
        web.postFromFrame("CefViewQuery", request);
        web.postWithKey("CefViewQuery", request, second);
        if (!router.calls.empty()) abort();
        web.post("CefViewQuery", first);
        web.post("CefViewQuery", request);
        web.post("PlaySound", first);
        const uint8_t frame = (mode >> 5) & 3;
        web.navigate(first, mode & 8,
                     frame == 0 ? std::optional<bool>() : std::optional<bool>(frame == 1));
        web.respond(first, frame != 2);
        // Window requests that no click asked for, as a foreign frame makes them.
        dispatch.run();
        const size_t loads = web.loads.size(), opened = workspace.opened.size(),
                     downloaded = downloads;
        web.requestWindow(second, false);
        web.requestWindow(first, false);
        dispatch.run();
        if (web.loads.size() != loads || workspace.opened.size() != opened ||
            downloads != downloaded)
            abort();
        const bool clicked = mode & 128;
        web.requestWindow(second, clicked);
        web.requestWindow(first, clicked);
        if (!served && !router.calls.empty()) abort();
        for (auto& call : router.calls)
            if (call.async && (mode & 16)) call.completion(true, router.reply(call.request));
        dispatch.run();
        for (const auto& load : web.loads)
            if (!page_address::isWebAddress(load)) abort();
        for (const auto& opened : workspace.opened)
            if (!opened.starts_with("browser:") || !page_address::isWebAddress(opened.substr(8)))
                abort();
        for (const auto& e : web.evaluations) {
            const auto open = e.script.find('(');
            if (e.script.starts_with("var xhr") || e.script.starts_with("localStorage") ||
                e.script.starts_with("setLang"))
                continue;
            if (open == std::string::npos ||
                !page_address::isCallbackName(e.script.substr(0, open)))
                abort();
        }
        center.post("CheckServerTimeInterval");
        center.post("RefreshLanguageNotification");
        dispatch.run();
    }
    // Completions arriving after the view is gone find nobody.
    if (!(mode & 16))
        for (auto& call : router.calls)
            if (call.async) call.completion(true, "{}");
    dispatch.run();
    return 0;
}

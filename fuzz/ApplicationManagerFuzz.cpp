// The local web API on any request a page could send: the query parser, both routers and every
// handler they reach. Every port is a fake in a temporary HOME, so no input can launch a
// program, open a window or dialog, send mail, write outside that HOME or reach the network.
// Each reply must be JSON with the envelope's four members.
// fuzz-source: src/core/*.cpp
// fuzz-source: src/core/*/*.cpp
// fuzz-source: src/device/*.cpp
// fuzz-source: src/device/*/*.cpp
// fuzz-source: src/profiles/*.cpp
// fuzz-source: src/profiles/*/*.cpp
// fuzz-source: src/platform/*.cpp
// fuzz-source: src/platform/linux/*.cpp
// fuzz-source: src/home/*.cpp
// fuzz-source: src/home/*/*.cpp
// fuzz-source: src/voice/*.cpp
// fuzz-source: src/translate/*.cpp
// fuzz-source: src/app/[A-Z]*.cpp
// fuzz-source: tests/fakes/FakeHttpClient.cpp
// fuzz-source: tests/fakes/ManualDispatch.cpp
// fuzz-source: tests/support/TempHome.cpp
#include <cstdint>
#include <cstdlib>
#include <string>

#include "home/api/ApiWorld.h"

using namespace mivora;

namespace {

void checkEnvelope(const std::string& text) {
    const auto reply = nlohmann::json::parse(text, nullptr, false);
    if (reply.is_discarded() || !reply.is_object() || reply.size() != 4 ||
        !reply.contains("message") || !reply["code"].is_number_integer() ||
        !reply.contains("data") || !reply["request"].is_string())
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static auto* world = new test::ApiWorld();  // one HOME for the whole run
    const std::string request(reinterpret_cast<const char*>(data), size);

    checkEnvelope(world->router.getCustomPortContentWith(request));
    (void)world->router.getParamsWithUrlString(request);

    int replies = 0;
    world->router.getCustomPortContentWith(request, [&replies](bool, const std::string& text) {
        ++replies;
        checkEnvelope(text);
    });
    // The user picks a file in every dialog that opened.
    for (auto& pick : world->pickers) pick(1, "file:///tmp/picked%20file");
    world->pickers.clear();
    while (world->dialog.waiting() > 0) world->dialog.answerPending({});  // every panel cancelled
    world->mails.clear();
    world->dispatch.runPending();
    if (replies > 1) std::abort();
    return 0;
}

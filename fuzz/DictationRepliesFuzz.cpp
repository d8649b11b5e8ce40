// Any text message from either streaming dictation service: the reply parsers on their own, and
// each service receiving it mid-stream and after the stream's end.
// fuzz-source: src/core/*.cpp
// fuzz-source: src/core/*/*.cpp
// fuzz-source: src/device/*.cpp
// fuzz-source: src/device/*/*.cpp
// fuzz-source: src/profiles/*.cpp
// fuzz-source: src/profiles/*/*.cpp
// fuzz-source: src/platform/*.cpp
// fuzz-source: src/platform/linux/*.cpp
// fuzz-source: src/home/*.cpp
// fuzz-source: src/voice/*.cpp
// fuzz-source: src/voice/*/*.cpp
// fuzz-source: src/translate/*.cpp
// fuzz-source: src/app/[A-Z]*.cpp
// fuzz-source: tests/fakes/FakeWebSocketClient.cpp
// fuzz-source: tests/fakes/ManualDispatch.cpp
#include <cstdint>
#include <string>

#include "core/Coding.h"
#include "voice/streaming/AiuiProtocol.h"
#include "voice/streaming/HXAIUIWebApiAsrService.h"
#include "voice/streaming/HXiFlyWebApiAsrService.h"
#include "voice/streaming/IatProtocol.h"
#include "voice/streaming/StreamingWorld.h"

using namespace mivora;

namespace {

template <class Service>
void receive(const std::string& text) {
    test::StreamingWorld world;
    Service service(world.base(), world.links());
    service.setDelagate(&world.results, 1);
    service.beginAsrRecognition();
    auto& connection = world.fakeClient.last();
    connection.open();
    world.pcm(3000);
    connection.receive(text);
    world.dispatch.runPending();
    service.endAsrRecognition();
    if (!world.fakeClient.connections().empty()) {
        auto& last = world.fakeClient.last();
        if (last.state == WebSocketConnection::State::Open) last.receive(text);
    }
    world.dispatch.advance(30);
    world.dispatch.runPending();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto reply = coding::dictionaryWithJsonString(text);
    const nlohmann::json value = reply ? *reply : nlohmann::json::object();
    const auto iat = IatProtocol::parseReply(value);
    (void)iat.type();
    if (auto aiui = AiuiProtocol::parseReply(value)) (void)aiui->type();
    (void)AiuiProtocol::codeOf(value);

    receive<HXiFlyWebApiAsrService>(text);
    receive<HXAIUIWebApiAsrService>(text);
    return 0;
}

#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace mivora {

class Dispatch;
class WebSocketClient;

// What a streaming dictation service reaches beyond the speech-service contract: the main loop
// and its timers, the WebSocket client, its settings and the user's switches, the clock, the
// current device's serial number, and the toast that tells of a failure. Tests give their own.
struct StreamingLinks {
    // Service settings (never logged).
    static constexpr const char* kIatHost = "iatHost";
    static constexpr const char* kIatAppId = "iatAppId";
    static constexpr const char* kIatApiKey = "iatApiKey";
    static constexpr const char* kIatApiSecret = "iatApiSecret";
    static constexpr const char* kAiuiHost = "aiuiHost";
    static constexpr const char* kAiuiAppId = "aiuiAppId";
    static constexpr const char* kAiuiApiKey = "aiuiApiKey";
    // "host" or "host:port" of an HTTP CONNECT proxy; none when empty.
    static constexpr const char* kAiuiProxy = "aiuiProxy";
    static constexpr int kAiuiProxyDefaultPort = 9199;

    Dispatch* dispatch = nullptr;
    WebSocketClient* client = nullptr;
    std::function<std::string(const std::string& key)> setting;
    std::function<bool()> punctuation;
    std::function<std::chrono::system_clock::time_point()> now;
    std::function<std::optional<std::string>()> serialNumber;
    std::function<void(const std::string& message)> showFailure;

    // The process's own: shared dispatch and client, the service settings file, the settings
    // store's punctuation switch, the current-device record, the toast.
    static StreamingLinks system();
};

}  // namespace mivora

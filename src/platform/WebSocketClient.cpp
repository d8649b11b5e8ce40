/*
 * Picks the process-wide WebSocket client and extracts a URL's host, the only part of it a log
 * line may show.
 */
#include "platform/WebSocketClient.h"

#include <atomic>

#include "platform/linux/SoupTls.h"
#include "platform/linux/SoupWebSocketClient.h"

namespace mivora {

namespace {
std::atomic<WebSocketClient*> installed{nullptr};
}

std::string WebSocketClient::hostOf(const std::string& url) {
    auto scheme = url.find("://");
    if (scheme == std::string::npos) return {};
    std::string rest = url.substr(scheme + 3);
    rest = rest.substr(0, rest.find_first_of("/?#"));
    if (auto at = rest.rfind('@'); at != std::string::npos) rest = rest.substr(at + 1);
    // An IPv6 literal keeps its brackets; without a closing "]" the result is empty.
    if (!rest.empty() && rest.front() == '[') return rest.substr(0, rest.find(']') + 1);
    return rest.substr(0, rest.find(':'));
}

WebSocketClient& WebSocketClient::shared() {
    if (WebSocketClient* c = installed.load()) return *c;
    // Heap-made and never destroyed; the CA file is read from the settings once.
    static SoupWebSocketClient* real =
        new SoupWebSocketClient(SoupTls::caFileFromSettings());
    return *real;
}

void WebSocketClient::setShared(WebSocketClient* c) {
    installed.store(c);
}

}  // namespace mivora

#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/HXMouseInfoItem.h"
#include "fakes/FakeWebSocketClient.h"
#include "fakes/ManualDispatch.h"
#include "voice/AudioAsrSuperService.h"
#include "voice/AudioAsrSuperServiceDelegate.h"
#include "voice/streaming/StreamingLinks.h"

namespace mivora::test {

// Results as "text/type", in order.
struct ResultLog : AudioAsrSuperServiceDelegate {
    void backAudioIdentificationText(const std::optional<std::string>& text, int64_t type,
                                     uint64_t) override {
        std::lock_guard lock(mutex);
        got.push_back(text.value_or("<absent>") + "/" + std::to_string(type));
    }
    std::vector<std::string> results() {
        std::lock_guard lock(mutex);
        return got;
    }
    std::mutex mutex;
    std::vector<std::string> got;
};

// What a streaming service sees: a mouse over Bluetooth LE (so PCM comes through the link
// consumer), the settings, the clock, a WebSocket client (fake unless a test points it at the
// real one) and virtual time.
struct StreamingWorld {
    ManualDispatch dispatch;
    FakeWebSocketClient fakeClient;
    WebSocketClient* client = &fakeClient;
    std::map<std::string, std::string> settings = {
        {StreamingLinks::kIatHost, "iat.test"},
        {StreamingLinks::kIatAppId, "0a1b2c3d"},
        {StreamingLinks::kIatApiKey, "fedcba9876543210fedcba9876543210"},
        {StreamingLinks::kIatApiSecret, "0123456789abcdef0123456789abcdef"},
        {StreamingLinks::kAiuiHost, "aiui.test"},
        {StreamingLinks::kAiuiAppId, "5e6f7a8b"},
        {StreamingLinks::kAiuiApiKey, "fedcba9876543210fedcba9876543210"},
    };
    bool punctuation = true;
    std::string language = "zh_cn";
    std::optional<std::string> serialNumber = "AB-12";
    // 2026-01-01 00:00:00 UTC unless a test wants the real clock.
    std::optional<std::chrono::system_clock::time_point> fixedNow =
        std::chrono::system_clock::time_point(std::chrono::seconds(1767225600));
    std::vector<std::string> toasts;
    std::shared_ptr<HXMouseInfoItem> item = [] {
        auto i = std::make_shared<HXMouseInfoItem>();
        i->deviceConnectionMode = 2;
        return i;
    }();
    AudioAsrSuperService::PcmConsumer link;
    ResultLog results;

    AudioAsrSuperService::Collaborators base() {
        AudioAsrSuperService::Collaborators c;
        c.mouseInfoItem = [this] { return item; };
        c.audioLanguage = [this] { return language; };
        c.microphoneAllowed = [] { return true; };
        c.openAuthWebView = [] {};
        c.linkPcm = [this](AudioAsrSuperService::PcmConsumer consumer) {
            link = std::move(consumer);
        };
        return c;
    }

    StreamingLinks links() {
        StreamingLinks l;
        l.dispatch = &dispatch;
        l.client = client;
        l.setting = [this](const std::string& key) {
            auto it = settings.find(key);
            return it == settings.end() ? std::string() : it->second;
        };
        l.punctuation = [this] { return punctuation; };
        l.now = [this] { return fixedNow ? *fixedNow : std::chrono::system_clock::now(); };
        l.serialNumber = [this] { return serialNumber; };
        l.showFailure = [this](const std::string& message) { toasts.push_back(message); };
        return l;
    }

    // PCM from the mouse, as the report parser hands it over (silence by default: zeros).
    void pcm(size_t bytes, uint8_t fill = 0) {
        if (link) link(std::vector<uint8_t>(bytes, fill), false);
    }
};

}  // namespace mivora::test

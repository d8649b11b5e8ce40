#pragma once

#include <map>
#include <string>
#include <vector>

#include "profiles/keys/PressEventHost.h"

namespace mivora::test {

// Settings the test sets, a clock it moves, and every action recorded as one text.
class RecordingPressEventHost : public PressEventHost {
  public:
    using Clock = std::chrono::system_clock;

    // Fixed starting point, so now() gives the same value in every run.
    Clock::time_point clock = Clock::time_point(std::chrono::seconds(1'700'000'000));
    int64_t model = 0;
    bool reachable = true;
    std::map<KeySetting, int32_t> functions;
    std::string url, searchEngine;
    bool shortClick = false, google = false, buttons = false, screenRecording = true;
    std::vector<std::string> calls;
    std::vector<nlohmann::json> statistics;

    // Converts fractional seconds to the clock's tick: advance(1.5) moves the clock 1.5 s forward,
    // truncated to the clock's resolution.
    void advance(double seconds) {
        clock +=
            std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    }

    Clock::time_point now() override { return clock; }
    int64_t deviceNum() override { return model; }
    bool networkReachable() override { return reachable; }
    // Any setting the test never set reads as 0.
    int32_t keyFunction(KeySetting s) override {
        auto it = functions.find(s);
        return it == functions.end() ? 0 : it->second;
    }
    std::string openUrl() override { return url; }
    std::string mKeySearchEngine() override { return searchEngine; }
    bool isKeyShortClick() override { return shortClick; }
    bool mKeyGoogleEngine() override { return google; }
    bool hasButtonsConfigs() override { return buttons; }
    bool screenRecordingAllowed() override { return screenRecording; }

    // Example: showToast("busy", 3) records "toast:busy:3".
    void showToast(const std::string& key, int64_t seconds) override {
        calls.push_back("toast:" + key + ":" + std::to_string(seconds));
    }
    void showSpeechView(uint32_t type) override {
        calls.push_back("overlay:" + std::to_string(type));
    }
    void setSpeechTip(const std::string& t) override { calls.push_back("tip:" + t); }
    void dismissWithFinishString(const std::string& k) override { calls.push_back("finish:" + k); }
    void dismissSpeechView() override { calls.push_back("dismiss"); }
    void startSpeechRecognition(int32_t f, int32_t e) override {
        calls.push_back("start:" + std::to_string(f) + "/" + std::to_string(e));
    }
    void endSpeechRecognition(int32_t e) override { calls.push_back("end:" + std::to_string(e)); }
    void openAuthWebView() override { calls.push_back("auth"); }
    void showRegionSelector() override { calls.push_back("region"); }
    // Indexes names by the enum's value, so each Shortcut must map to one of these six entries, in
    // this order.
    void post(Shortcut s) override {
        static const char* names[] = {"enter", "back", "desktop", "switcher", "lock", "zx"};
        calls.push_back(std::string("key:") + names[static_cast<int>(s)]);
    }
    void openURL(const std::string& a) override { calls.push_back("url:" + a); }
    // Records "home:google" when g is true, otherwise "home:default".
    void openSearchHome(bool g) override { calls.push_back(g ? "home:google" : "home:default"); }
    void openMKeyFile() override { calls.push_back("mfile"); }
    // Indexes by the enum's value, so each Application must map to one of these three entries.
    void openApplication(Application a) override {
        static const char* names[] = {"calculator", "terminal", "companion"};
        calls.push_back(std::string("app:") + names[static_cast<int>(a)]);
    }
    void postOpenApp() override { calls.push_back("openApp"); }
    void closeHomeWindow() override { calls.push_back("closeHome"); }
    // When the JSON has no tovel_stat_function key, the entry is just "stat:".
    void recordFunctionUse(const nlohmann::json& d) override {
        statistics.push_back(d);
        calls.push_back("stat:" + d.value("tovel_stat_function", std::string()));
    }
};

}  // namespace mivora::test

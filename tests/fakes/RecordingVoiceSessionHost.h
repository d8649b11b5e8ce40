#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "voice/VoiceSessionHost.h"

namespace mivora::test {

// Settings the test sets, a panel that keeps its text as the real one does, and every action
// recorded as one text.
class RecordingVoiceSessionHost : public VoiceSessionHost {
  public:
    int64_t asrType = 1;
    std::map<int64_t, AudioAsrSuperService*> services;
    bool dialog = false, enterAfterTyping = false, cloudConfig = false, tabEnter = false,
         builtInEnter = false;
    int64_t model = 0;
    std::vector<std::string> calls;
    std::string panelText;
    std::function<void(const std::string&)> panelOutput;
    std::vector<std::function<void(bool)>> chats;

    int64_t asrLanguageType() override { return asrType; }
    // A type with no registered service returns null.
    AudioAsrSuperService* serviceForType(int64_t type) override {
        auto it = services.find(type);
        return it == services.end() ? nullptr : it->second;
    }
    bool dialogMode() override { return dialog; }
    bool typingeEnter() override { return enterAfterTyping; }
    int64_t deviceNum() override { return model; }
    bool hasCloudConfig() override { return cloudConfig; }
    bool tabTypingEnterInFront() override { return tabEnter; }
    bool builtInTypingEnter() override { return builtInEnter; }

    // Clears the text and the remembered partial, so a new panel never trims text left from an
    // earlier one.
    void showPanel(int64_t mode) override {
        panelText.clear();
        partial_.clear();
        calls.push_back("panel:" + std::to_string(mode));
    }
    // Removes the previous partial only if the text still ends with it. Example: with panelText
    // "ab" and partial "b", setRplText("bc") trims to "a", gives "abc", and keeps "bc" as the
    // partial.
    void setRplText(const std::string& t) override {
        if (!partial_.empty() && panelText.size() >= partial_.size() &&
            panelText.compare(panelText.size() - partial_.size(), partial_.size(), partial_) == 0)
            panelText.resize(panelText.size() - partial_.size());
        panelText += t;
        partial_ = t;
        calls.push_back("rpl:" + t);
    }
    // Appends and forgets the partial, so the next rpl adds after this text instead of replacing
    // it. Example: "abc" with partial "bc", then setRpdText("!"), gives "abc!".
    void setRpdText(const std::string& t) override {
        panelText += t;
        partial_.clear();
        calls.push_back("rpd:" + t);
    }
    void beginTranslators() override { calls.push_back("translate"); }
    std::string getOrResultStr() override { return panelText; }
    void hidePanel() override { calls.push_back("hide"); }
    void setPanelOutput(std::function<void(const std::string&)> output) override {
        panelOutput = std::move(output);
    }
    void dismissOverlay() override { calls.push_back("overlay-off"); }
    void beginRecord() override { calls.push_back("record"); }
    void endRecord() override { calls.push_back("record-end"); }
    // Records "paste+enter:" or "paste:" followed by the text, depending on enter.
    void copyAndPasteResult(const std::string& t, bool enter) override {
        calls.push_back((enter ? "paste+enter:" : "paste:") + t);
    }
    void requestMatchingCmd(const std::string& t) override { calls.push_back("match:" + t); }
    // The completion waits in chats until the test calls chats[i] with the outcome.
    void sendMessageBots(const std::string& t, std::function<void(bool)> done) override {
        calls.push_back("chat:" + t);
        chats.push_back(std::move(done));
    }
    void showToast(const std::string& key, int64_t seconds) override {
        calls.push_back("toast:" + key + ":" + std::to_string(seconds));
    }

    // The recorded outputs only (pastes, matcher, chat).
    std::vector<std::string> outputs() const {
        std::vector<std::string> out;
        // rfind(prefix, 0) == 0 is a starts-with test, and "paste" matches both "paste:" and
        // "paste+enter:".
        for (const auto& c : calls)
            if (c.rfind("paste", 0) == 0 || c.rfind("match:", 0) == 0 || c.rfind("chat:", 0) == 0)
                out.push_back(c);
        return out;
    }

  private:
    // The last rpl text, still at the end of panelText. It is empty after showPanel or any rpd.
    std::string partial_;
};

}  // namespace mivora::test

/*
 * Result panel double whose setters write into a caller-owned State and whose getters read back
 * from it. load() stores the Actions callbacks so a test can invoke them as user input. Only a
 * reference is kept, so the State must outlive the view.
 */
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "voice/ui/SpeechParsingView.h"

namespace mivora::test {

// The result panel's views as plain values; the test plays the user through actions.
class FakeSpeechParsingView : public SpeechParsingView {
  public:
    struct State {
        int loads = 0;
        Actions actions;
        Layout layout = Layout::plain;
        std::optional<ScreenGeometry::Rect> frame;
        double alpha = 1;
        bool visible = false;
        int ordersFront = 0;
        std::map<Text, std::string> texts;
        std::map<Text, int> scrolls;
        std::vector<std::string> sourceNames, targetNames;
        std::string sourceTitle, targetTitle;
        std::string error;
    };

    // The state outlives the view, which its owner keeps.
    explicit FakeSpeechParsingView(State& state) : s(state) {}

    // Each load replaces the stored actions and increments loads, so a second load drops callbacks
    // from the first.
    void load(Actions actions) override {
        ++s.loads;
        s.actions = std::move(actions);
    }
    void setLayout(Layout layout) override { s.layout = layout; }
    void setFrame(const ScreenGeometry::Rect& frame) override { s.frame = frame; }
    void setAlpha(double alpha) override { s.alpha = alpha; }
    void orderFront() override {
        s.visible = true;
        ++s.ordersFront;
    }
    void orderOut() override { s.visible = false; }
    bool isVisible() const override { return s.visible; }
    // A text view that was never set reads as empty and is not added to the map.
    std::string text(Text view) const override {
        auto it = s.texts.find(view);
        return it == s.texts.end() ? "" : it->second;
    }
    void setText(Text view, const std::string& text) override { s.texts[view] = text; }
    // Counts scroll requests per view. operator[] starts a missing entry at zero, so the first
    // request gives 1.
    void scrollToEnd(Text view) override { ++s.scrolls[view]; }
    // Replaces both the name list and the title, whereas setSourceTitle() changes only the title
    // and leaves the names.
    void setSourceLanguages(const std::vector<std::string>& names,
                            const std::string& title) override {
        s.sourceNames = names;
        s.sourceTitle = title;
    }
    void setTargetLanguages(const std::vector<std::string>& names,
                            const std::string& title) override {
        s.targetNames = names;
        s.targetTitle = title;
    }
    void setSourceTitle(const std::string& title) override { s.sourceTitle = title; }
    void setTargetTitle(const std::string& title) override { s.targetTitle = title; }
    void setTranslationError(const std::string& message) override { s.error = message; }

    State& s;
};

}  // namespace mivora::test

/*
 * Overlay surface double that writes every call into a State owned by the test. The values outlive
 * the surface, and one State can track several surfaces made in turn.
 */
#pragma once

#include <optional>
#include <string>

#include "voice/ui/SpeechOverlaySurface.h"

namespace mivora::test {

// The overlay's views as plain values.
class FakeSpeechOverlaySurface : public SpeechOverlaySurface {
  public:
    struct State {
        int made = 0;
        Color tipBackground = Color::clear();
        std::string tipImage, volumeImage, tipText;
        std::optional<ScreenGeometry::Rect> frame;
        bool visible = false;
        int ordersFront = 0;
    };

    // Each construction increments made, so a test can count how many surfaces the code under test
    // created for the same State.
    explicit FakeSpeechOverlaySurface(State& state) : s(state) { ++s.made; }

    void setTipBackground(const Color& color) override { s.tipBackground = color; }
    void setTipImage(const std::string& name) override { s.tipImage = name; }
    void setVolumeImage(const std::string& name) override { s.volumeImage = name; }
    void setTipText(const std::string& text) override { s.tipText = text; }
    void setFrame(const ScreenGeometry::Rect& frame) override { s.frame = frame; }
    // ordersFront counts every call, including repeats while already visible.
    void orderFront() override {
        s.visible = true;
        ++s.ordersFront;
    }
    void orderOut() override { s.visible = false; }

    State& s;
};

}  // namespace mivora::test

#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "translate/button/TranslateWindow.h"
#include "translate/view/TranslateViewWindow.h"

namespace mivora::test {

// A button window that records what it was told; click() presses its button.
class FakeTranslateWindow : public TranslateWindow {
  public:
    static constexpr double kSide = 32;

    std::function<void()> action;
    ButtonStyle style;
    int styles = 0;
    bool buttonHidden = true;
    Point topLeft;
    bool visible = false;

    void setButtonAction(std::function<void()> a) override { action = std::move(a); }
    void setButtonStyle(const ButtonStyle& s) override {
        style = s;
        ++styles;
    }
    void setButtonHidden(bool hidden) override { buttonHidden = hidden; }
    bool isButtonHidden() const override { return buttonHidden; }
    Rect frame() const override { return {topLeft.x, topLeft.y, kSide, kSide}; }
    void setFrameTopLeftPoint(Point p) override { topLeft = p; }
    void orderFront() override { visible = true; }
    void orderOut() override { visible = false; }
    bool isVisible() const override { return visible; }

    // The hosted view and the window answered for it (set by the test).
    TranslateView* hostedView = nullptr;
    std::shared_ptr<TranslateViewWindow> viewWindow;
    bool takesFocus = true;  // whether asking for the focus gets it
    bool key = false;
    int keyRequests = 0;
    std::shared_ptr<TranslateViewWindow> hostTranslateView(TranslateView& view) override {
        hostedView = &view;
        return viewWindow;
    }
    bool makeKeyAndOrderFront() override {
        ++keyRequests;
        visible = true;
        key = takesFocus;
        return key;
    }
    bool isKeyWindow() const override { return key; }

    // As a click does: only a shown button on a shown window can be pressed.
    bool click() {
        if (!visible || buttonHidden || !action) return false;
        auto a = action;
        a();
        return true;
    }
};

}  // namespace mivora::test

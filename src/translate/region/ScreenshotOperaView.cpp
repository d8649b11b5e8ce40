/*
 * Lays the toolbar's four buttons out left to right (recognise, save, cancel, copy) and forwards a
 * clicked tag to the delegate.
 */
#include "translate/region/ScreenshotOperaView.h"

namespace mivora {

ScreenshotOperaView::ScreenshotOperaView(const ScreenGeometry::Rect& frame) : frame_(frame) {}

const std::array<ScreenshotOperaView::Button, 4>& ScreenshotOperaView::createSubviews() {
    // Built once and shared by every toolbar: button i spans x from i * 40 to (i + 1) * 40, all at
    // y 0.
    static const std::array<Button, 4> buttons{{
        {kRecognise, "icon-fy", {0, 0, kButtonSize, kButtonSize}},
        {kSave, "icon_down", {kButtonSize, 0, kButtonSize, kButtonSize}},
        {kCancel, "icon_cancek", {2 * kButtonSize, 0, kButtonSize, kButtonSize}},
        {kCopy, "icon_sure", {3 * kButtonSize, 0, kButtonSize, kButtonSize}},
    }};
    return buttons;
}

void ScreenshotOperaView::buttonClicked(int64_t tag) {
    // The delegate may destroy this toolbar: nothing of it is touched afterwards.
    if (ScreenshotOperaViewDelagate* delegate = delegate_) delegate->operaSelectTag(tag);
}

}  // namespace mivora

#pragma once

#include <array>
#include <cstdint>

#include "platform/ScreenGeometry.h"
#include "translate/region/ScreenshotOperaViewDelagate.h"

namespace mivora {

// The region toolbar: four image buttons, 40 x 40 each, side by side in a 160 x 40 bar. The
// overlay window draws it; this class holds its frame and turns a button into a tag for the
// delegate.
class ScreenshotOperaView {
  public:
    struct Button {
        int64_t tag;
        const char* image;  // a picture in the resources' images folder
        ScreenGeometry::Rect frame;  // in the toolbar, from its bottom left
    };
    static constexpr int64_t kRecognise = 200;
    static constexpr int64_t kSave = 201;
    static constexpr int64_t kCancel = 202;
    static constexpr int64_t kCopy = 203;
    static constexpr double kButtonSize = 40;

    // frame: in the overlay's view coordinates (bottom left, y upwards).
    explicit ScreenshotOperaView(const ScreenGeometry::Rect& frame);

    static const std::array<Button, 4>& createSubviews();

    // Reports the tag to the delegate, when one is set. The delegate may drop this toolbar.
    void buttonClicked(int64_t tag);

    const ScreenGeometry::Rect& frame() const { return frame_; }
    ScreenshotOperaViewDelagate* delegate() const { return delegate_; }
    // Not owned: the delegate owns the toolbar and outlives it.
    void setDelegate(ScreenshotOperaViewDelagate* delegate) { delegate_ = delegate; }

  private:
    ScreenGeometry::Rect frame_;
    ScreenshotOperaViewDelagate* delegate_ = nullptr;
};

}  // namespace mivora

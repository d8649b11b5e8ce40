#pragma once

#include <string>

#include "core/ui/Color.h"
#include "platform/ScreenGeometry.h"

namespace mivora {

// The voice overlay's window and views as HXSpeechViewShow drives them: a 278 x 54 strip with
// the function icon on a square of the theme colour, the volume image and the prompt centred
// over both. Shown without ever taking the focus. Main thread only.
class SpeechOverlaySurface {
  public:
    virtual ~SpeechOverlaySurface() = default;

    virtual void setTipBackground(const Color& color) = 0;
    // Images by name from the resources; a name without an image leaves the view empty.
    virtual void setTipImage(const std::string& name) = 0;
    virtual void setVolumeImage(const std::string& name) = 0;
    virtual void setTipText(const std::string& text) = 0;
    // In GDK coordinates.
    virtual void setFrame(const ScreenGeometry::Rect& frame) = 0;
    virtual void orderFront() = 0;
    virtual void orderOut() = 0;
};

}  // namespace mivora

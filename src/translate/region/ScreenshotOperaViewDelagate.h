#pragma once

#include <cstdint>

namespace mivora {

// What the region toolbar reports: the tag of the button pressed.
class ScreenshotOperaViewDelagate {
  public:
    virtual ~ScreenshotOperaViewDelagate() = default;
    virtual void operaSelectTag(int64_t tag) = 0;
};

}  // namespace mivora

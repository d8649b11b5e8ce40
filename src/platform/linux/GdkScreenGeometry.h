#pragma once

#include "platform/ScreenGeometry.h"

namespace mivora {

// Monitors and pointer of GDK's default display. Main loop only; answers nothing without a
// display.
class GdkScreenGeometry : public ScreenGeometry {
  public:
    std::vector<Monitor> monitors() const override;
    std::optional<Point> pointerLocation() const override;
    bool windowManagerMaximizes() const override;
};

}  // namespace mivora

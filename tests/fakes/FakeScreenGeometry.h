#pragma once

#include "platform/ScreenGeometry.h"

namespace mivora::test {

// A fixed monitor list and pointer. The default monitor has a 32-pixel top panel.
class FakeScreenGeometry : public ScreenGeometry {
  public:
    std::vector<Monitor> monitorList{{{0, 0, 1920, 1080}, true, {0, 32, 1920, 1048}, 1}};
    std::optional<Point> pointer = Point{100, 100};
    std::vector<Monitor> monitors() const override { return monitorList; }
    std::optional<Point> pointerLocation() const override { return pointer; }
};

}  // namespace mivora::test

#pragma once

#include <vector>

#include "translate/region/RegionOverlayWindow.h"
#include "translate/region/ScreenshotOperaView.h"

namespace mivora::test {

// Records what the region overlay was told; toolbars lists every toolbar set (null: removed).
class FakeRegionOverlayWindow : public RegionOverlayWindow {
  public:
    void setFrame(const ScreenGeometry::Rect& f) override { frame = f; }
    void setContentView(ScreenRegionView* v) override { view = v; }
    void setToolbar(ScreenshotOperaView* t) override {
        toolbar = t;
        toolbars.push_back(t);
    }
    void setNeedsDisplay() override { ++redraws; }
    void makeKeyAndOrderFront() override {
        visible = true;
        ++fronts;
    }
    void orderOut() override { visible = false; }
    bool isVisible() const override { return visible; }
    GdkWindow* selectionSurface() const override { return surface; }

    ScreenGeometry::Rect frame;
    ScreenRegionView* view = nullptr;
    ScreenshotOperaView* toolbar = nullptr;
    std::vector<ScreenshotOperaView*> toolbars;
    int redraws = 0;
    int fronts = 0;
    bool visible = false;
    // Any address stands for the surface; the toolbar's is another.
    GdkWindow* surface = reinterpret_cast<GdkWindow*>(&surfaceTag);
    static inline char surfaceTag = 0;
};

}  // namespace mivora::test

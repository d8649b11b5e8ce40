#pragma once

#include <string>
#include <vector>

#include "core/ui/ToastSurface.h"

namespace mivora::test {

// Records what the toast panel was told; visible says whether it is on screen now.
class FakeToastSurface : public ToastSurface {
  public:
    void setText(const std::string& t) override { text = t; }
    void show() override {
        visible = true;
        ++shows;
    }
    void hide() override { visible = false; }
    void setLevel(int l) override { level = l; }

    std::string text;
    bool visible = false;
    int shows = 0;
    int level = 0;
};

}  // namespace mivora::test

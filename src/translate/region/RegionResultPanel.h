#pragma once

#include <cstdint>
#include <string>

namespace mivora {

// What the region OCR needs of the floating result panel: open it in a mode, add the
// recognised text and translate it. The application hands in the voice input's panel.
class RegionResultPanel {
  public:
    static constexpr uint64_t kScreenOcrMode = 2;

    virtual ~RegionResultPanel() = default;
    virtual void showWindow(uint64_t mode, bool hidden) = 0;
    virtual void setRpdText(const std::string& text) = 0;
    virtual void beginTranslators() = 0;
};

}  // namespace mivora

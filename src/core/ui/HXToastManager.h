#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/ui/ToastSurface.h"

namespace mivora {

class Dispatch;

// Short messages in one small floating panel, reused by every toast. Main thread only.
class HXToastManager {
  public:
    static constexpr int kFloatingLevel = 3;
    static constexpr int kStatusLevel = 25;

    HXToastManager(std::unique_ptr<ToastSurface> surface, Dispatch& dispatch);
    HXToastManager(const HXToastManager&) = delete;
    HXToastManager& operator=(const HXToastManager&) = delete;

    // The panel on the display; made on first use, never destroyed.
    static HXToastManager& sharedHXToastManager();

    // Shows text and closes the panel after the given seconds. Every call schedules its own
    // close and none cancels an earlier one, so an older toast's close may end a newer toast.
    void showText(const std::string& text, int64_t time);
    // Shows text and leaves it shown, at the level the panel has.
    void showText(const std::string& text);
    void hidden();

    const std::string& text() const { return text_; }
    int level() const { return level_; }

  private:
    std::unique_ptr<ToastSurface> surface_;
    Dispatch& dispatch_;
    std::string text_;
    int level_ = kFloatingLevel;
};

}  // namespace mivora

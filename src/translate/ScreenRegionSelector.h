#pragma once

#include <chrono>
#include <memory>

namespace Gtk {
class Window;
}

namespace mivora {

// The screen-region OCR's overlay, as far as the keys use it: opened over the screen under the
// pointer and closed again. The selection itself comes with the translation subsystem.
class ScreenRegionSelector {
  public:
    static ScreenRegionSelector& sharedScreenRegionSelector();
    ~ScreenRegionSelector();

    // Opens the overlay, or shows the open one again.
    void show();
    // Closes it; harmless when nothing is open.
    void hiden();

    bool isShown() const;
    std::chrono::system_clock::time_point startTime() const { return startTime_; }
    // The overlay window, null until first shown.
    Gtk::Window* window() const { return window_.get(); }

  private:
    std::unique_ptr<Gtk::Window> window_;
    std::chrono::system_clock::time_point startTime_{};
};

}  // namespace mivora

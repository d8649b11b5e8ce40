/*
 * Keeps one overlay popup window, made on the first show and kept after hiding for reuse. Each
 * show stretches it over the screen under the pointer.
 */
#include "translate/ScreenRegionSelector.h"

#include <gtkmm/window.h>

#include <cmath>

#include "core/Log.h"
#include "platform/ScreenGeometry.h"

namespace mivora {

ScreenRegionSelector& ScreenRegionSelector::sharedScreenRegionSelector() {
    static ScreenRegionSelector* shared = new ScreenRegionSelector();
    return *shared;
}

ScreenRegionSelector::~ScreenRegionSelector() = default;

void ScreenRegionSelector::show() {
    // The start time is reset on every call, even when the overlay is already shown.
    startTime_ = std::chrono::system_clock::now();
    if (!window_) {
        window_ = std::make_unique<Gtk::Window>(Gtk::WINDOW_POPUP);
        window_->set_title("ScreenRegionSelector");
        window_->set_keep_above(true);
        window_->set_decorated(false);
    }
    // With no screen under the pointer, the window keeps its last position and size.
    if (const auto screen = ScreenGeometry::shared().screenUnderPointer()) {
        const auto& f = screen->frame;
        window_->move(static_cast<int>(std::lround(f.x)), static_cast<int>(std::lround(f.y)));
        window_->resize(static_cast<int>(std::lround(f.width)),
                        static_cast<int>(std::lround(f.height)));
    }
    window_->show_all();
    window_->present();
}

void ScreenRegionSelector::hiden() {
    if (window_) window_->hide();
}

bool ScreenRegionSelector::isShown() const {
    return window_ && window_->get_visible();
}

}  // namespace mivora

/*
 * Routes toasts to one ToastSurface. showText stores the text, sets it on the surface and shows
 * the panel. The timed form also raises the panel to the status level and asks Dispatch to hide it
 * after the delay. The shared manager pairs a GTK surface with the shared Dispatch.
 */
#include "core/ui/HXToastManager.h"

#include "core/ui/GtkToastSurface.h"
#include "platform/Dispatch.h"

namespace mivora {

HXToastManager::HXToastManager(std::unique_ptr<ToastSurface> surface, Dispatch& dispatch)
    : surface_(std::move(surface)), dispatch_(dispatch) {
    // The surface starts at the floating level, so it matches level_'s initial value.
    surface_->setLevel(level_);
}

HXToastManager& HXToastManager::sharedHXToastManager() {
    static HXToastManager* manager =
        new HXToastManager(std::make_unique<GtkToastSurface>(), Dispatch::shared());
    return *manager;
}

void HXToastManager::showText(const std::string& text, int64_t time) {
    showText(text);
    level_ = kStatusLevel;
    surface_->setLevel(level_);
    // The manager lives as long as the process, so the close may refer to it.
    dispatch_.after(time > 0 ? static_cast<double>(time) : 0.0, [this] { hidden(); });
}

void HXToastManager::showText(const std::string& text) {
    text_ = text;
    surface_->setText(text);
    surface_->show();
}

void HXToastManager::hidden() {
    surface_->hide();
}

}  // namespace mivora

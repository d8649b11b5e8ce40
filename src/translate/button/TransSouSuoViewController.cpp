/*
 * Drives one button view inside its TranslateWindow. loadView restyles the button on each
 * appearance change, viewDidLoad unhides it and wires its click, show schedules the hide, and a
 * click hides it and tells the delegate. The appearance and click closures hold the controller
 * weakly and do nothing once it is gone. The delayed hide holds it strongly, so the hide always
 * reaches this controller's own window.
 */
#include "translate/button/TransSouSuoViewController.h"

#include "core/ui/ColorHex.h"
#include "platform/Dispatch.h"

namespace mivora {

TransSouSuoViewController::TransSouSuoViewController(std::shared_ptr<TranslateWindow> window,
                                                     Dispatch& dispatch,
                                                     DarkModeManager& appearance,
                                                     std::function<std::string()> themeColorName)
    : window_(std::move(window)),
      dispatch_(dispatch),
      appearance_(appearance),
      themeColorName_(std::move(themeColorName)) {}

TranslateWindow::ButtonStyle TransSouSuoViewController::lightStyle() {
    return {hex::pz_colorWithIntR(255, 59, 48), std::nullopt, 0};
}

TranslateWindow::ButtonStyle TransSouSuoViewController::darkStyle(const std::string& theme) {
    // The theme name gets a leading "#" before parsing; the border is white at 15% opacity, 1 px
    // wide.
    return {hex::colorWithHexString("#" + theme), Color{1, 1, 1, 0.15}, 1.0};
}

void TransSouSuoViewController::loadView() {
    const std::weak_ptr<TransSouSuoViewController> weak = weak_from_this();
    // The manager picks which closure runs; both restyle through the same window.
    appearanceObservation_ = appearance_.excuteLight(
        [weak] {
            if (auto self = weak.lock()) self->window_->setButtonStyle(lightStyle());
        },
        [weak] {
            if (auto self = weak.lock()) {
                // Without a theme-name source, an empty name is passed on to darkStyle.
                const std::string theme = self->themeColorName_ ? self->themeColorName_() : "";
                self->window_->setButtonStyle(darkStyle(theme));
            }
        });
}

void TransSouSuoViewController::viewDidLoad() {
    window_->setButtonHidden(false);
    const std::weak_ptr<TransSouSuoViewController> weak = weak_from_this();
    window_->setButtonAction([weak] {
        if (auto self = weak.lock()) self->sousuoAction();
    });
}

void TransSouSuoViewController::show() {
    window_->setButtonHidden(false);
    // Needs the controller owned by a shared_ptr, because shared_from_this throws otherwise. The
    // closure keeps it alive until the hide runs, so calling show twice schedules two hides.
    dispatch_.after(kShowSeconds, [self = shared_from_this()] { self->hidden(); });
}

void TransSouSuoViewController::hidden() {
    window_->setButtonHidden(true);
    window_->orderOut();
}

void TransSouSuoViewController::sousuoAction() {
    // The window is unmapped first; the delegate is called only if it still exists.
    hidden();
    if (auto delegate = delegate_.lock()) delegate->souSuoClick();
}

}  // namespace mivora

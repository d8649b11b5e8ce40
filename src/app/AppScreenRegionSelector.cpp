// The screen-region OCR as the application composes it: the desktop's ports, the voice input's
// result panel, the OCR request, the statistics events and the home window as the save panel's
// parent.
#include "app/AppDelegate.h"
#include "app/SharedResultPanel.h"
#include "core/Coding.h"
#include "core/language/PWLLocalizedString.h"
#include "core/net/BWHTTPRequest.h"
#include "core/ui/HXToastManager.h"
#include "home/HomeWindowController.h"
#include "home/StatisticManager.h"
#include "platform/Clipboard.h"
#include "platform/FileDialog.h"
#include "platform/InputMonitor.h"
#include "platform/ScreenCapture.h"
#include "translate/region/GtkRegionOverlayWindow.h"
#include "translate/region/ScreenRegionSelector.h"
#include "voice/SpeechParsingManager.h"

namespace mivora {

ScreenRegionSelector& ScreenRegionSelector::sharedScreenRegionSelector() {
    // Never destroyed: OCR replies may still arrive while the process ends.
    static auto* shared = new ScreenRegionSelector(Collaborators{
        InputMonitor::shared(),
        ScreenGeometry::shared(),
        ScreenCapture::shared(),
        Clipboard::shared(),
        FileDialog::shared(),
        HXToastManager::sharedHXToastManager(),
        [] { return std::make_unique<GtkRegionOverlayWindow>(); },
        []() -> RegionResultPanel& { return sharedResultPanel(); },
        [](const std::string& key) { return PWLLocalizedString::pwlAppLocalizedString(key); },
        [](const std::string& image, std::function<void(const nlohmann::json&)> success,
           std::function<void()> failure) {
            BWHTTPRequest::baiduCharacterRecognitionWithImageUrlcode(
                image, std::move(success),
                [failure = std::move(failure)](const HttpFailure&) { failure(); });
        },
        [](uint64_t state, const nlohmann::json& datas) {
            StatisticManager::deviceStatisticWtihState(state, datas);
        },
        []() -> GtkWindow* {
            auto* delegate = AppDelegate::current();
            auto* home = delegate ? delegate->homeWc() : nullptr;
            return home ? home->window().gobj() : nullptr;
        },
        [] { return coding::hx_getCurrentDateString(); },
    });
    return *shared;
}

}  // namespace mivora

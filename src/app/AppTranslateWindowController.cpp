// The selection-translate button as the application composes it: the desktop's ports, the voice
// input's result panel, toasts, the snip session's flag and the device profile's theme colour.
#include <gdk/gdk.h>

#include "core/HXUserInfoData.h"
#include "core/NotificationCenter.h"
#include "core/language/LanguageManger.h"
#include "core/ui/DarkModeManager.h"
#include "core/ui/HXToastManager.h"
#include "platform/Clipboard.h"
#include "platform/Dispatch.h"
#include "platform/Reachability.h"
#include "platform/ScreenGeometry.h"
#include "platform/Workspace.h"
#include "profiles/DeviceConfigManger.h"
#include "platform/InputMonitor.h"
#include "translate/button/GtkTranslateWindow.h"
#include "translate/button/SelectionTranslateMonitor.h"
#include "translate/button/TranslateWindowController.h"
#include "app/SharedResultPanel.h"
#include "translate/region/RegionResultPanel.h"
#include "translate/snip/Snip.h"
#include "voice/SpeechParsingManager.h"

namespace mivora {

TranslateWindowController& TranslateWindowController::shared() {
    // Never destroyed: a selection read or a button's hide may still be pending at exit.
    static auto* shared = new TranslateWindowController(Collaborators{
        Dispatch::shared(),
        ScreenGeometry::shared(),
        Clipboard::shared(),
        Workspace::shared(),
        DarkModeManager::shared(),
        [] { return std::make_unique<GtkTranslateWindow>(); },
        []() -> RegionResultPanel& { return sharedResultPanel(); },
        [] {
            const int64_t status = HXUserInfoData::sharedHXUserInfoData().netStatus;
            return status == Reachability::kViaWWAN || status == Reachability::kViaWiFi;
        },
        [](const std::string& text, int64_t seconds) {
            HXToastManager::sharedHXToastManager().showText(text, seconds);
        },
        [](const std::string& key) { return LanguageManger::sharedLanguageManger().codeName(key); },
        [] { return Snip::shared().isSnapshotting(); },
        [] { return DeviceConfigManger::sharedDeviceConfigManger().getThemeColorName(); },
        gdk_get_program_class() ? gdk_get_program_class() : "",
    });
    return *shared;
}

SelectionTranslateMonitor& SelectionTranslateMonitor::shared() {
    // Never destroyed: it follows the switch for the life of the process.
    static auto* shared = [] {
        // Made now, so the selection's changes are counted from before the first drag.
        TranslateWindowController::shared();
        auto* monitor = new SelectionTranslateMonitor(Collaborators{
            InputMonitor::shared(),
            Dispatch::shared(),
            NotificationCenter::defaultCenter(),
            [] { return LanguageManger::sharedLanguageManger().transOpen(); },
            [] { TranslateWindowController::shared().selectionTranslate(); },
            [] { TranslateWindowController::shared().selectionBegan(); },
        });
        monitor->beginGlobalEventMonitor();
        return monitor;
    }();
    return *shared;
}

}  // namespace mivora

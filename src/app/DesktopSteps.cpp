/*
 * Builds the launch steps that AppDelegate runs, each field a callable forwarding to one of this
 * desktop's shared managers, HTTP requests or platform ports, so the delegate decides the order
 * and these lambdas decide what each step touches. Calling desktopSteps also has effects of its
 * own: it installs the alert dialogs' parent-window lookup, the permission-page opener and the
 * settings page's start-at-login action before returning. Steps that own a long-lived object (the
 * reachability monitor, the status item and its menu) keep it in a function-local static, created
 * the first time the step runs and kept until the process ends.
 */
#include "app/DesktopSteps.h"

#include <unistd.h>

#include <filesystem>
#include <memory>

#include "app/LaunchCache.h"
#include "app/LaunchLog.h"
#include "app/StatusItemMenu.h"
#include "core/Coding.h"
#include "core/HXUserInfoData.h"
#include "core/Log.h"
#include "core/language/LanguageManger.h"
#include "core/language/PWLLocalizedString.h"
#include "core/net/BWHTTPRequest.h"
#include "core/services/HXAlertViewManager.h"
#include "core/services/HXAuthorizeManager.h"
#include "core/storage/GDMSqliteOperation.h"
#include "core/storage/Paths.h"
#include "core/storage/UserDefaults.h"
#include "core/ui/HXToastManager.h"
#include "device/MouseInfoReports.h"
#include "device/audio/AudioReportDecoder.h"
#include "device/ble/BluetoothService.h"
#include "device/usb/UsbManager.h"
#include "home/AppOtherSettingWindow.h"
#include "home/HomeWindowController.h"
#include "home/api/ApplicationManager.h"
#include "platform/InputMonitor.h"
#include "platform/LoginItem.h"
#include "platform/Reachability.h"
#include "platform/StatusItem.h"
#include "profiles/CloudFileManager.h"
#include "profiles/DeviceConfigManger.h"
#include "profiles/keys/LocalEventTool.h"
#include "profiles/keys/PressEventManager.h"
#include "translate/button/SelectionTranslateMonitor.h"
#include "translate/region/ScreenRegionSelector.h"

namespace mivora {

namespace {

std::string localized(const std::string& key) {
    return PWLLocalizedString::pwlAppLocalizedString(key);
}

}  // namespace

AppDelegate::Steps desktopSteps(const Glib::RefPtr<Gtk::Application>& application) {
    // The lower layers reach the windows through these two seams.
    HXAlertViewManager::setParentWindow([]() -> Gtk::Window* {
        // The window is looked up at each call, so alerts shown before the home window exists, or
        // with no current delegate, get no parent.
        auto* delegate = AppDelegate::current();
        return delegate && delegate->homeWc() ? &delegate->homeWc()->window() : nullptr;
    });
    HXAuthorizeManager::setPermissionPageOpener(AppOtherSettingWindow::openPermissionPage);

    AppDelegate::Steps s;
    // A LaunchCache is built at each run with the running version, and the table cleanup runs only
    // when that object decides to wipe.
    s.checkAndClearCacheIfNeeded = [] {
        LaunchCache(UserDefaults::standardUserDefaults(), MIVORA_VERSION, LaunchCache::removeWebKitFolders, [] {
            GDMSqliteOperation::shareOperation().cleanTableWithtableName("FMDBDeviceAiConfigKeys");
        }).checkAndClearCacheIfNeeded();
    };
    s.redirectNSlogToDocumentFolder = [] {
        // Both streams stay on the terminal when standard output is one, and the date string
        // becomes part of the log file's name.
        LaunchLog::redirectNSlogToDocumentFolder(
            Paths::documents(), coding::hx_getCurrentDateString(),
            HXUserInfoData::sharedHXUserInfoData(), isatty(STDOUT_FILENO) == 1,
            log::redirectStandardStreams);
    };
    s.bleAuthorize = [] { return HXAuthorizeManager::checkSystemPermission(0); };
    s.openAuthWebView = [] { HXAuthorizeManager::openAuthWebView(); };
    s.requestSpeechRecognitionAuthorization = [] {
        HXAuthorizeManager::requestSpeechRecognitionAuthorization();
    };
    s.requestMicrophoneAuthorization = [] { HXAuthorizeManager::requestMicrophoneAuthorization(); };
    s.startEventMonitoring = [] {
        // Without the permission only the local event monitoring is skipped; the dispatcher and
        // the selection monitor below are still created.
        if (HXAuthorizeManager::checkSystemPermission(3)) {
            LocalEventTool::startEventMonitoring(
                InputMonitor::shared(),
                [] { ScreenRegionSelector::sharedScreenRegionSelector().show(); },
                [] { ScreenRegionSelector::sharedScreenRegionSelector().hiden(); });
        } else {
            HXLog("请在系统偏好设置中启用辅助功能权限");
        }
        // From here on the report parser hands every key code to the dispatcher.
        PressEventManager::sharedPressEventManager();
        // Drags in other applications offer the selection-translate button while the switch
        // is on; the monitor follows "WordEnableNotification".
        SelectionTranslateMonitor::shared();
    };
    s.startReachability = [](std::function<void(int64_t)> changed) {
        // Made on the first run of this step and kept for the process; each run hands a new
        // callback to the same monitor.
        static std::unique_ptr<Reachability> monitor = Reachability::makeDesktop();
        monitor->startMonitoring(std::move(changed));
    };
    s.setNetStatus = [](int64_t status) {
        HXUserInfoData::sharedHXUserInfoData().netStatus = status;
    };
    s.makeHomeWindow = [] { return std::make_unique<HomeWindowController>(); };
    s.getAllDeviceConfigDatas = [] {
        auto& store = DeviceConfigManger::sharedDeviceConfigManger();
        // Loads the stored device configurations from the store's own folder.
        store.getAllDeviceConfigDatas(store.deviceConfigsFolder());
    };
    s.getBaiduOcrToken = [] { BWHTTPRequest::getBaiduOcrToken(); };
    s.getIpAddress = [](std::function<void()> done) {
        BWHTTPRequest::getIpAddressWithSuccess(std::move(done));
    };
    s.getAppUILanguse = [](std::function<void(const nlohmann::json&)> success,
                           std::function<void()> failure) {
        // The HttpFailure's details are dropped, so the caller only learns that the request
        // failed.
        BWHTTPRequest::getAppUILanguseWithSuccess(
            std::move(success), [failure = std::move(failure)](const HttpFailure&) { failure(); });
    };
    s.setUiLanguageList = [](const nlohmann::json& list) {
        LanguageManger::sharedLanguageManger().setUiLanguageList(list);
    };
    s.makeBluetoothLink = [] {
        HXLog("Bluetooth LE link: following BlueZ");
        auto& ble = BluetoothService::sharedManager();
        // The report handlers and the cloud requests ask the link, not the other way round.
        MouseInfoReports::sharedMouseInfoReports().setBleLinkState(&ble);
        AudioReportDecoder::sharedAudioReportDecoder().setBleLinkState(&ble);
        // The UUID source holds the shared service by reference and answers an empty string while
        // no UUID is known.
        CloudFileManager::setBluetoothUuidSource([&ble] { return ble.uuid().value_or(""); });
    };
    s.makeUsbLink = [] {
        HXLog("USB link: watching hidraw");
        MouseInfoReports::sharedMouseInfoReports().setUsbLinkState(&UsbManager::sharedUsbManager());
    };
    s.addStatusItem = [](AppDelegate& delegate) {
        // Menu and item are made on the first call only and never freed, so a later call with
        // another delegate still opens and exits through the first one.
        static auto* menu = new StatusItemMenu(
            localized, [&delegate] { delegate.openApp(); }, [&delegate] { delegate.exitApp(); });
        static std::unique_ptr<StatusItem> item = StatusItem::makeDesktop();
        item->install(menu->menu(), menu->openItem(), "MivoraAI", Paths::resources() / "images",
                      "icon_t_g");
    };
    s.bootUpSwitch = [] { return LanguageManger::sharedLanguageManger().bootUpSwitch(); };
    s.setLoginItemEnabled = [](bool on) { LoginItem::shared().setEnabled(on); };
    s.unreadSettings = []() -> std::optional<std::string> {
        const UserDefaults& defaults = UserDefaults::standardUserDefaults();
        auto why = defaults.readFailure();
        if (!why) return std::nullopt;
        // A settings file read without failure answers nullopt; otherwise the message names the
        // file and the reason.
        return fmt::format(
            "settings file {} cannot be read ({}): the defaults apply, and changes are kept in "
            "memory until it can be read",
            defaults.filePath().string(), *why);
    };
    s.showToast = [](const std::string& key, int64_t seconds) {
        HXToastManager::sharedHXToastManager().showText(localized(key), seconds);
    };
    // The settings page's start-at-login switch is applied as at launch.
    ApplicationManager::setSharedBootUpAction([] {
        if (AppDelegate* delegate = AppDelegate::current()) delegate->setttingBootUpAction();
    });
    s.activateApplication = [] {};
    // The application handle is captured by value, so it stays valid for as long as this step is
    // kept.
    s.terminate = [application] {
        HXLog("quit from the menu-bar item");
        application->quit();
    };
    return s;
}

}  // namespace mivora

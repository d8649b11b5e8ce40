#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "core/NotificationCenter.h"
#include "home/HomeWindowController.h"
#include "platform/Dispatch.h"

namespace mivora {

// The application's delegate: the launch sequence, the menu-bar item and the answers to the
// application's events. One instance for the life of the process; main thread only.
class AppDelegate {
  public:
    // What each launch step does. The desktop's steps are made by desktopSteps(); tests record.
    struct Steps {
        std::function<void()> checkAndClearCacheIfNeeded;
        std::function<void()> redirectNSlogToDocumentFolder;
        std::function<bool()> bleAuthorize;
        std::function<void()> openAuthWebView;
        std::function<void()> requestSpeechRecognitionAuthorization;
        std::function<void()> requestMicrophoneAuthorization;
        std::function<void()> startEventMonitoring;
        // Starts the network monitor; the status comes back through the callback.
        std::function<void(std::function<void(int64_t)>)> startReachability;
        std::function<void(int64_t)> setNetStatus;
        // May answer null where there is no display.
        std::function<std::unique_ptr<HomeWindowController>()> makeHomeWindow;
        std::function<void()> getAllDeviceConfigDatas;
        std::function<void()> getBaiduOcrToken;
        // The API host race; done runs once the base address is set.
        std::function<void(std::function<void()> done)> getIpAddress;
        std::function<void(std::function<void(const nlohmann::json&)> success,
                           std::function<void()> failure)>
            getAppUILanguse;
        std::function<void(const nlohmann::json&)> setUiLanguageList;
        std::function<void()> makeBluetoothLink;
        std::function<void()> makeUsbLink;
        // Made with the delegate's openApp and exitApp as actions.
        std::function<void(AppDelegate&)> addStatusItem;
        std::function<bool()> bootUpSwitch;
        std::function<void(bool)> setLoginItemEnabled;
        // The line to log when the settings file exists but could not be read (its path and
        // why); none when it was read or is absent.
        std::function<std::optional<std::string>()> unreadSettings;
        // Shows the interface text of key for the given seconds.
        std::function<void(const std::string& key, int64_t seconds)> showToast;
        std::function<void()> activateApplication;
        std::function<void()> terminate;
    };

    // The device links come at the latest this long after the host race started.
    static constexpr double kLinksAfterRaceStart = 3.0;
    static constexpr const char* kSettingsUnreadToast =
        "设置文件无法读取，现在所做的更改将不会保存";

    explicit AppDelegate(Steps steps, Dispatch& dispatch = Dispatch::shared());
    ~AppDelegate();
    AppDelegate(const AppDelegate&) = delete;
    AppDelegate& operator=(const AppDelegate&) = delete;

    // The live delegate, or null before the application has made it (and in unit tests).
    static AppDelegate* current();

    // The launch sequence, each step finished before the next; the host race and the language
    // request run on after it has returned. The two device links come when the language request
    // ends or kLinksAfterRaceStart after the race started, whichever is first: a cloud API that
    // hangs must not keep the mouse away. While the settings file is unread, the launch leaves
    // the login item as it is.
    void applicationDidFinishLaunching();

    void openApp();
    void exitApp();
    void setttingBootUpAction();
    void selfStartUponStartup(bool on);
    // A second launch or the panel asked for the application: the home window comes back when
    // none is visible. Always answers true.
    bool applicationShouldHandleReopen(bool hasVisibleWindows);

    void keyboardEnentAndCheckSystemAuthorize();
    void reachability();
    void initWindowController();
    void nodeServerSelection();
    void getUiLanguageList();

    // The language list of a reply: each element of "datas" as {"lang", "langName"} ("langName"
    // from "languageName", else "languageCn"); elements lacking either are skipped. None unless
    // "resp_code" is 0 (number or text).
    static std::optional<nlohmann::json> uiLanguageList(const nlohmann::json& reply);
    static const char* reachabilityLabel(int64_t status);

    // The home window's controller; null until the launch has made it.
    HomeWindowController* homeWc() const { return homeWc_.get(); }

  private:
    void makeLinks();

    Steps steps_;
    Dispatch& dispatch_;
    TimerHandle linksTimer_;
    std::unique_ptr<HomeWindowController> homeWc_;
    NotificationCenter::Token openAppObserver_;
    bool linksMade_ = false;
};

}  // namespace mivora

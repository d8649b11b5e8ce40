#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/ui/PZEventMonitor.h"
#include "home/api/CustomPortReply.h"
#include "platform/Dispatch.h"
#include "home/api/RequestParams.h"

namespace mivora {

class DeviceConfigManger;
class Dispatch;
class DpiManger;
class FileDialog;
class HXToastManager;
class HXUserInfoData;
class InputMonitor;
class LanguageManger;
class MKeyManager;
class NotificationCenter;
class PageRoutes;
class SendDataManage;
class ServiceSettings;
class UserDefaults;
class WebsiteDataStore;
class Workspace;

// The local web API behind the pages: a request string in, the JSON text of one reply envelope
// out. Main loop only. Nothing a page sends throws out of it.
class ApplicationManager {
  public:
    using Json = nlohmann::ordered_json;
    using Params = request_params::Params;
    using ReplyCallback = std::function<void(bool success, const std::string& reply)>;
    // A chosen file as an address ("file:///..."), status 1; nothing when the user cancels.
    using FilePicker = std::function<void(std::function<void(int64_t, const std::string&)>)>;
    using MailSender = std::function<void(const std::string& phoneNum, const std::string& text,
                                          const std::string& contact, bool withLog)>;

    struct Collaborators {
        HXUserInfoData& session;
        UserDefaults& defaults;
        LanguageManger& language;
        MKeyManager& keys;
        DpiManger& dpi;
        SendDataManage& sender;
        DeviceConfigManger& profile;
        NotificationCenter& center;
        ServiceSettings& services;
        Workspace& workspace;
        HXToastManager& toast;
        WebsiteDataStore& websiteData;
        std::function<std::vector<std::string>()> cloudImageNames;
        std::function<std::string(const std::string&)> cloudImageCode;
        MailSender sendEmail;
        std::function<void()> applyBootUp;  // applies the stored start-at-login switch
        FilePicker openFile;
        std::function<void(std::function<void(const nlohmann::json&)>)> installedAppList;
        FileDialog& fileDialog;  // the exported log's save panel
        std::string shortVersion;
        std::string buildNumber;
        std::string appName;
        // The router's own selection monitor; null or empty: the shared ports and button.
        InputMonitor* input = nullptr;
        Dispatch* dispatch = nullptr;
        std::function<void()> selectionTranslate;
    };

    explicit ApplicationManager(Collaborators collaborators);
    ApplicationManager(const ApplicationManager&) = delete;
    ApplicationManager& operator=(const ApplicationManager&) = delete;
    ~ApplicationManager();

    // Wired to the application's shared stores and ports; creates the voice-command table.
    static ApplicationManager& sharedApplicationManager();
    // What applies the start-at-login switch in the shared router (the application delegate's).
    static void setSharedBootUpAction(std::function<void()> action);

    // The route handlers of the page host; none (the default) answers their routes as unknown.
    void setPageRoutes(PageRoutes* routes) { pageRoutes_ = routes; }

    std::string getCustomPortContentWith(const std::string& request);
    // The requests that wait for the user (the file dialog, the delete confirmation) or for a
    // probe (the self-test).
    void getCustomPortContentWith(const std::string& request, ReplyCallback callBack);
    // The same as the synchronous road, as an envelope.
    CustomPortReply reply(const std::string& request);

    Params getParamsWithUrlString(const std::string& request) const;

    bool isLangRefresh() const { return isLangRefresh_; }

    // ---- device routes ----------------------------------------------------------------------
    Json getDeviceSetting(const std::string& request);
    void saveLocalConfig(const Params& params);
    Json getDeviceCnfig();
    Json getDpiConfig();
    Json getHardwareSetting(const std::string& request);
    Json getProductInfo();
    Json getProductInfoV2();
    Json getSerialNum();
    Json getImageList();
    Json getImage(const std::string& request);
    Json checkDeviceStatus();

    // ---- application settings routes ----------------------------------------------------
    Json getAppSetting();
    void setAppSettings(const std::string& request);
    Json getLanguageDicList(const std::string& request);
    Json getTransFromLanguageDicList();
    Json getSearchEngineList();
    Json getMkeySearchEngineList();
    Json getOutputMode();
    Json settingSystemAuthority();
    void openSystemAuthority(const std::string& request);
    void exportLogs();
    void openSystmSetting();
    void sendEmail(const std::string& request);
    Json getQrCode();
    void clearnCachAlet();

    // ---- the router's selection monitor; nothing starts it ---------------------------------
    // Each call adds another global monitor of left presses and drags, kept for the life of the
    // router; 0.5 s after the last drag event it offers the selection-translate button,
    // whatever the selection-translation switch says.
    void beginGlobalEventMonitor();
    void showTranslateWindow();

    // Desktop ids of the settings applications tried for the system settings, in order.
    static const std::vector<std::string>& settingsApplications();

    // Toasts when nothing opened: the system's mouse settings, a permission's settings (by kind).
    static constexpr const char* kMouseSettingsFailedText = "无法打开系统鼠标设置";
    static constexpr const char* kNoSettingsPageTexts[] = {
        "此桌面没有蓝牙的设置页面", "此桌面没有麦克风的设置页面", "此桌面没有语音识别的设置页面",
        "此桌面没有辅助功能的设置页面", "此桌面没有屏幕录制的设置页面"};

    // A request as the log shows it: clipped, and with each value of a feedback mail's query
    // replaced by "…" (the user's message, address and phone number).
    static std::string loggedRequest(std::string_view request);

  private:
    struct Route;
    struct Outcome;
    static const std::vector<Route>& routes();
    static bool passes(std::string_view text, bool equals, std::string_view request);

    CustomPortReply route(const std::string& request);
    // The asynchronous road; callBack answers at most once.
    void routeAsync(const std::string& request, const ReplyCallback& callBack);
    // The request's parameters when every key and value is UTF-8 text; otherwise the request
    // is refused and nothing is stored.
    std::optional<Params> textParams(const std::string& request);
    bool isFirstOpened() const;
    std::vector<std::string> dpiLabels() const;
    std::string setting(const char* key, const char* fallback) const;
    // An interface text in the store's interface language.
    std::string localized(const std::string& key) const;

    Collaborators c_;
    PageRoutes* pageRoutes_ = nullptr;
    bool isLangRefresh_ = false;
    bool refused_ = false;  // set by a handler while one request is routed
    std::vector<std::unique_ptr<PZEventMonitor>> globalEventMonitors_;
    TimerHandle pendingTranslate_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace mivora

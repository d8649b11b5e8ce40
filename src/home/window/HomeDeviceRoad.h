#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/Dispatch.h"
#include "profiles/DeviceConfigModel.h"

namespace mivora {

class HXUserInfoData;
struct HttpFailure;

// One tab of the connected device as the home window builds it.
struct HomeTab {
    // What the tab's page was loaded for; the signed address is left out, as it changes with
    // the time.
    struct Source {
        std::optional<std::string> tabId, url, encryptParam;
        bool hidden = false;
        std::string serial;
        std::optional<std::string> token;
        bool operator==(const Source&) const = default;
    };

    size_t index = 0;
    int64_t tag = 0;
    std::string title;
    std::string address;  // the signed remote address, or the device page
    bool device = false;  // the row without an address
    bool hidden = false;  // a page view, but no button
    Source source;
    // The index, in the set shown before, of the page view this tab keeps as it is, without
    // loading it again; none: a new page view loads address.
    std::optional<size_t> keeps;
};

// What the device road asks of the window. Main loop only.
class HomeDeviceView {
  public:
    virtual ~HomeDeviceView() = default;
    // No buttons, no tab pages, no add button; the device view shows the no-device page.
    virtual void showNoDevice() = 0;
    virtual void hideDeviceView() = 0;
    // Replaces every tab page and button by those of tabs, so the window never holds two sets;
    // a tab that `keeps` a page view of the previous set moves it over untouched. Tab `shown`
    // (none: no page) is visible and its button selected.
    virtual void showTabs(const std::vector<HomeTab>& tabs, std::optional<size_t> shown) = 0;
    virtual void setAddButtonVisible(bool visible) = 0;
    // image: base64 of a PNG; none shows the application's own logo. wide: 100 px.
    virtual void setLogo(const std::optional<std::string>& image, bool wide) = 0;
    virtual void openUpdateWindow(const nlohmann::json& offer) = 0;
};

// The home window without its widgets: on each "RefreshViewNotification" the no-device page or
// the connected device's token request joined with its cloud configuration, then its tabs; the
// firmware offer. While the cloud waits for the host race, the tabs also come at once from the
// stored configuration. A road that ends after the device left, or after a newer refresh, builds
// nothing. While a road for a mouse runs, and for a moment after, asking again for the same
// mouse starts none, and a rebuilt tab whose row, mouse and token stayed keeps its page: a
// page that asks for a device search whenever it loads would otherwise reload itself for
// ever. Main loop only.
class HomeDeviceRoad {
  public:
    using Parameters = std::map<std::string, std::string>;
    using Success = std::function<void(const nlohmann::json&)>;
    using Failure = std::function<void(const HttpFailure&)>;
    using Request = std::function<void(const Parameters&, Success, Failure)>;

    static constexpr int64_t kWideLogoModel = 1116;
    // After a road ends, a refresh for the same mouse starts no new one for this long. While
    // each road reloads pages (a token that changes on every check reloads them all) and the
    // next follows closely, each holds the next back twice as long as the one before.
    static constexpr double kSettleSeconds = 2;
    static constexpr int kMaxSettleDoublings = 5;
    // "Closely": within this beyond the hold; longer than a page may take to load.
    static constexpr double kCalmSeconds = 60;
    // A road that has not ended after this long no longer holds a new one back.
    static constexpr double kRoadLimit = 90;

    struct Ports {
        HXUserInfoData* session = nullptr;
        Dispatch* dispatch = nullptr;
        // Loads the connected model's built-in profile.
        std::function<void()> loadProfile;
        // Calls done once the cloud configuration is at hand (or could not be had).
        std::function<void(std::function<void()> done)> cloudConfiguration;
        Request deviceToken;
        Request firmwareCheck;
        std::function<std::vector<DeviceConfigModel>()> tabList;
        std::function<std::string(const std::string& code)> tabName;
        std::function<std::string(const std::string& url, const std::optional<std::string>& param)>
            signUrl;
        std::function<std::string()> devicePage;
        std::function<bool()> showHiddenTab;
        std::function<std::optional<std::string>()> titleImage;
        std::function<std::string()> bluetoothUuid;
        // Milliseconds since 1970 as decimal text.
        std::function<std::string()> now;
        // True while the cloud API's requests wait for the host race to choose its host.
        std::function<bool()> cloudPending;

        // Wired to the application's profile store, cloud client, links and clock.
        static Ports desktop();
    };

    HomeDeviceRoad(Ports ports, HomeDeviceView& view);
    ~HomeDeviceRoad();
    HomeDeviceRoad(const HomeDeviceRoad&) = delete;
    HomeDeviceRoad& operator=(const HomeDeviceRoad&) = delete;

    // "RefreshViewNotification".
    void refreshUI();
    // "AddAiTabNotification": the tabs again from the saved list, without a new token.
    void addAiTabView();
    // Asks the cloud for a firmware offer for the connected device.
    void checkUpdate();
    // "UpgradeFirmwareNotification": the update window when the held offer is newer than the
    // connected device's firmware.
    void openUpgradeFirmwareView();

    const std::vector<HomeTab>& tabs() const { return tabs_; }
    const std::optional<std::string>& webToken() const { return webToken_; }
    const nlohmann::json& otaDic() const { return otaDic_; }

    // The tabs of rows: page addresses signed, the device tab on the device page; a tab whose
    // source equals one of before keeps that one's page view.
    std::vector<HomeTab> makeTabs(const std::vector<DeviceConfigModel>& rows,
                                  const std::vector<HomeTab>& before = {}) const;
    // Whether offer holds a "version" newer than deviceVersion, both read as dotted numbers.
    static bool offerIsNewer(const nlohmann::json& offer,
                             const std::optional<std::string>& deviceVersion);
    // The device check's reply as it may be logged: its "datas" (the token) left out.
    static std::string loggedReply(const nlohmann::json& reply);

  private:
    void setNoDeviceV();
    void updataDevice(const std::string& sn);
    void buildTabs();
    void setLogo();
    void settle(double seconds);
    void roadEnded(const std::string& sn);

    Ports p_;
    HomeDeviceView& view_;
    uint64_t generation_ = 0;
    std::vector<HomeTab> tabs_;
    std::optional<std::string> webToken_;
    std::string tokenSerial_;  // the device webToken_ belongs to
    // The mouse whose road runs or has just ended; no new road starts for it meanwhile.
    std::optional<std::string> busySerial_;
    TimerHandle settle_;
    // The mouse whose last road reloaded pages a short while ago, and how many of its roads in
    // a row did so.
    std::optional<std::string> recentSerial_;
    int closeRoads_ = 0;
    TimerHandle calm_;
    nlohmann::json otaDic_;
    std::string otaSerial_;  // the device the held offer was made for
    std::set<std::string> checkedSerials_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace mivora

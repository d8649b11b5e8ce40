/*
 * Drives the home window's device area from the session's current mouse. A refresh either shows
 * the no-device page or starts a road: a token request and the cloud configuration run side by
 * side, and once both have answered the tabs are built and the firmware check runs. The generation
 * counter, the `alive_` flag and the serial checks keep callbacks that belong to an earlier
 * refresh or a departed mouse from touching the view. The `busySerial_`, `settle_` and `calm_`
 * timers hold back repeat roads for the same mouse. Held-back roads are spaced further apart the
 * more often they reload pages.
 */
#include "home/window/HomeDeviceRoad.h"

#include <fmt/format.h>

#include <algorithm>

#include "core/Coding.h"
#include "core/HXUserInfoData.h"
#include "core/Log.h"
#include "core/LogText.h"
#include "core/net/BWHTTPRequest.h"
#include "core/net/HXHttpRequestManager.h"
#include "core/net/ResultCode.h"
#include "core/services/CheckVersionHelper.h"
#include "device/ble/BluetoothService.h"
#include "home/LocalHtmlManager.h"
#include "home/window/HomeTabLayout.h"
#include "platform/Dispatch.h"
#include "profiles/CloudFileManager.h"
#include "profiles/DeviceConfigManger.h"

namespace mivora {

using nlohmann::json;

HomeDeviceRoad::Ports HomeDeviceRoad::Ports::desktop() {
    Ports p;
    p.session = &HXUserInfoData::sharedHXUserInfoData();
    p.dispatch = &Dispatch::shared();
    // Fetched on each call rather than captured, so every port reads the shared store as it is
    // then.
    auto store = []() -> DeviceConfigManger& { return DeviceConfigManger::sharedDeviceConfigManger(); };
    p.loadProfile = [store] { store().listFilesAndDirectoriesAt(store().deviceConfigsFolder()); };
    p.cloudConfiguration = [](std::function<void()> done) {
        CloudFileManager::getCloudDeviceDisposition(std::move(done));
    };
    p.deviceToken = [](const Parameters& parameters, Success success, Failure failure) {
        BWHTTPRequest::getDeviceTokenWithParameters(parameters, std::move(success),
                                                    std::move(failure));
    };
    p.firmwareCheck = [](const Parameters& parameters, Success success, Failure failure) {
        BWHTTPRequest::checkDeviceOtaUpdateWithParameters(parameters, std::move(success),
                                                          std::move(failure));
    };
    p.tabList = [store] { return store().getTabList(); };
    p.tabName = [store](const std::string& code) { return store().getTabName(code); };
    p.signUrl = [store](const std::string& url, const std::optional<std::string>& param) {
        return store().getUrl(url, param);
    };
    p.devicePage = [] { return LocalHtmlManager::deviceUrl(LocalHtmlManager::kDevicePage); };
    p.showHiddenTab = [store] { return store().showHiddenTab(); };
    p.titleImage = [store] { return store().getTitleImage(); };
    p.bluetoothUuid = [] { return BluetoothService::sharedManager().uuid().value_or(""); };
    p.now = [] { return coding::hx_currentTimeStr(); };
    p.cloudPending = [] {
        return HXHttpRequestManager::sharedHXHttpRequestManager().choosingBaseUrl();
    };
    return p;
}

HomeDeviceRoad::HomeDeviceRoad(Ports ports, HomeDeviceView& view)
    : p_(std::move(ports)), view_(view) {}

// Pending timer, dispatch and network callbacks all lock `alive_` and return once it is false, so
// none reaches a destroyed road or view.
HomeDeviceRoad::~HomeDeviceRoad() {
    *alive_ = false;
    settle_.cancel();
    calm_.cancel();
}

void HomeDeviceRoad::refreshUI() {
    auto item = p_.session->mouseInfoItem();
    // Same mouse as the running or just-ended road: nothing is reset, so that road's tabs and
    // token stay.
    if (item->hasDevice() && busySerial_ == *item->sn) {
        HXLog("a device road for this mouse runs or has just run: no new one");
        return;
    }
    // Whatever an older road still waits for is dropped when it ends.
    ++generation_;
    settle_.cancel();
    busySerial_.reset();
    // The token survives only a refresh for the same serial; any other mouse, or none, drops it.
    if (!item->hasDevice() || *item->sn != tokenSerial_) {
        webToken_.reset();
        tokenSerial_.clear();
    }
    // Counts consecutive page-reloading roads for one mouse, capped at 5; any other mouse or no
    // device restarts at 0.
    closeRoads_ = item->hasDevice() && recentSerial_ == *item->sn
                      ? std::min(closeRoads_ + 1, kMaxSettleDoublings)
                      : 0;
    recentSerial_.reset();
    calm_.cancel();
    if (item->hasDevice()) {
        busySerial_ = *item->sn;
        // Until the road ends, at most 90 s hold repeat refreshes back; `roadEnded` replaces this
        // with the shorter settle time.
        settle(kRoadLimit);
        p_.loadProfile();
        view_.hideDeviceView();
        updataDevice(*item->sn);
    } else {
        setNoDeviceV();
    }
    setLogo();
}

// The timer captures the generation, so a settle armed by an older road cannot clear the busy mark
// of a newer one.
void HomeDeviceRoad::settle(double seconds) {
    settle_.cancel();
    settle_ = p_.dispatch->after(seconds, [this, alive = std::weak_ptr<bool>(alive_),
                                           generation = generation_] {
        if (auto a = alive.lock(); a && *a && generation == generation_) busySerial_.reset();
    });
}

void HomeDeviceRoad::roadEnded(const std::string& sn) {
    calm_.cancel();
    // A tab with no `keeps` loads its page anew.
    const bool reloaded = std::any_of(tabs_.begin(), tabs_.end(),
                                      [](const HomeTab& tab) { return !tab.keeps; });
    if (!reloaded) {
        // No page loaded anew, so none can ask again by loading.
        closeRoads_ = 0;
        settle(kSettleSeconds);
        return;
    }
    // Doubles with each close road: 0 gives 2 s, 1 gives 4 s, and the cap of 5 gives 64 s.
    const double hold = kSettleSeconds * (1 << closeRoads_);
    settle(hold);
    recentSerial_ = sn;
    // If no further reloading road for this mouse comes within hold plus 60 s, the streak count is
    // forgotten.
    calm_ = p_.dispatch->after(hold + kCalmSeconds, [this, alive = std::weak_ptr<bool>(alive_),
                                                     generation = generation_] {
        if (auto a = alive.lock(); !a || !*a || generation != generation_) return;
        recentSerial_.reset();
        closeRoads_ = 0;
    });
}

void HomeDeviceRoad::setNoDeviceV() {
    tabs_.clear();
    view_.showNoDevice();
}

void HomeDeviceRoad::updataDevice(const std::string& sn) {
    auto item = p_.session->mouseInfoItem();
    // `sign` is the current time in milliseconds as text.
    Parameters parameters{{"model", std::to_string(item->deviceNum)},
                          {"sign", p_.now()},
                          {"sn", sn}};
    // Mode 2 identifies the device by its Bluetooth uuid; any other mode uses vid and pid, e.g.
    // vid 0x46D formatted as "0x046D".
    if (item->deviceConnectionMode == 2) {
        HXLog("get blue token");
        parameters["uuid"] = p_.bluetoothUuid();
    } else {
        HXLog("get usb token");
        parameters["vid"] = fmt::format("0x{:04X}", item->vid);
        parameters["pid"] = fmt::format("0x{:04X}", item->pid);
    }

    struct Join {
        int pending = 2;
    };
    // Both the cloud configuration and the token reply, success or failure, call `done`; only the
    // second call goes on.
    auto join = std::make_shared<Join>();
    const uint64_t generation = generation_;
    std::weak_ptr<bool> alive = alive_;
    // True only while this road is the newest refresh and the same serial is still connected.
    auto current = [this, alive, generation, sn] {
        auto a = alive.lock();
        if (!a || !*a || generation != generation_) return false;
        auto now = p_.session->mouseInfoItem();
        return now->hasDevice() && *now->sn == sn;
    };
    auto done = [this, join, current, sn, alive] {
        if (auto a = alive.lock(); !a || !*a) return;
        if (--join->pending > 0) return;
        // The build is queued through the dispatch and rechecked there, since a newer refresh or a
        // disconnect may happen before it runs.
        p_.dispatch->async([this, current, sn] {
            if (!current()) {
                HXLog("device road of an earlier refresh dropped");
                return;
            }
            buildTabs();
            roadEnded(sn);
            // One firmware check per device and run, once its tabs can show the offer.
            if (checkedSerials_.insert(sn).second) checkUpdate();
        });
    };
    p_.cloudConfiguration(done);
    p_.deviceToken(
        parameters,
        [this, done, current, alive, sn](const json& reply) {
            if (auto a = alive.lock(); !a || !*a) return;
            HXLog("update message--{}", loggedReply(reply));
            // A token of a device that has gone belongs to nobody.
            if (current() && ResultCode::isZero(reply, "resp_code", ResultCode::IfAbsent::Failure)) {
                auto datas = reply.find("datas");
                if (datas != reply.end() && datas->is_string()) {
                    webToken_ = datas->get<std::string>();
                    tokenSerial_ = sn;
                    p_.session->userToken = webToken_;
                }
            }
            done();
        },
        [done, alive](const HttpFailure&) {
            if (auto a = alive.lock(); !a || !*a) return;
            done();
        });
    // The requests wait for the host race, which may take a minute; the device's stored tabs
    // need not.
    if (p_.cloudPending && p_.cloudPending()) buildTabs();
}

std::vector<HomeTab> HomeDeviceRoad::makeTabs(const std::vector<DeviceConfigModel>& rows,
                                              const std::vector<HomeTab>& before) const {
    std::vector<HomeTab> tabs;
    // Marks earlier tabs already kept, so two new tabs with equal sources take two different page
    // views, never the same one.
    std::vector<bool> taken(before.size(), false);
    // Empty when no device is connected, which still goes into each source.
    const std::string serial = p_.session->mouseInfoItem()->sn.value_or("");
    for (size_t i = 0; i < rows.size(); ++i) {
        const DeviceConfigModel& row = rows[i];
        HomeTab tab;
        tab.index = i;
        tab.tag = static_cast<int64_t>(i) + HomeTabLayout::kTagBase;
        tab.title = p_.tabName(row.tabCode.value_or(""));
        tab.hidden = row.hidden == 1;
        const std::string url = row.url.value_or("");
        tab.device = url.empty();
        if (tab.device) {
            tab.address = p_.devicePage();
        } else {
            tab.address = p_.signUrl(url, row.encryptParam);
            // The signed address carries the device's credentials: the plain one is logged.
            HXLog("url str == {}", url);
        }
        tab.source = {row.tabId, row.url, row.encryptParam, tab.hidden, serial, p_.session->userToken};
        // The first unclaimed earlier tab with an equal source is taken; the loop stops once
        // `keeps` holds a value.
        for (size_t j = 0; j < before.size() && !tab.keeps; ++j)
            if (!taken[j] && before[j].source == tab.source) {
                taken[j] = true;
                tab.keeps = j;
            }
        tabs.push_back(std::move(tab));
    }
    return tabs;
}

void HomeDeviceRoad::buildTabs() {
    const auto rows = p_.tabList();
    tabs_ = makeTabs(rows, tabs_);
    // The shown tab is picked by the layout from the rows, not from the built tabs.
    view_.showTabs(tabs_, HomeTabLayout::firstVisible(rows));
    view_.setAddButtonVisible(p_.showHiddenTab());
}

void HomeDeviceRoad::addAiTabView() {
    if (!p_.session->mouseInfoItem()->hasDevice()) return;
    buildTabs();
}

void HomeDeviceRoad::setLogo() {
    auto image = p_.titleImage();
    // An empty image string is treated as none, which shows the application's own logo.
    if (image && image->empty()) image.reset();
    const bool wide = image && p_.session->mouseInfoItem()->deviceNum == kWideLogoModel;
    view_.setLogo(image, wide);
}

void HomeDeviceRoad::checkUpdate() {
    auto item = p_.session->mouseInfoItem();
    if (!item->hasDevice()) return;
    // The serial is copied now, so the offer is recorded against the device it was requested for,
    // even if the mouse changes meanwhile.
    const std::string sn = *item->sn;
    Parameters parameters{{"model", std::to_string(item->deviceNum)},
                          {"firmwareVersion", item->softwareVersion.value_or("")}};
    std::weak_ptr<bool> alive = alive_;
    p_.firmwareCheck(
        parameters,
        [this, alive, sn](const json& reply) {
            if (auto a = alive.lock(); !a || !*a) return;
            HXLog("检查更新--{}",
                  log::clip(reply.dump(-1, ' ', false, json::error_handler_t::replace)));
            // A reply that is not an object, or whose `datas` is not an object, keeps any earlier
            // offer.
            auto datas = reply.is_object() ? reply.find("datas") : reply.end();
            if (datas != reply.end() && datas->is_object()) {
                otaDic_ = *datas;
                otaSerial_ = sn;
            }
            // Called on failure too, so an offer held from before can still be shown.
            openUpgradeFirmwareView();
        },
        [this, alive](const HttpFailure&) {
            if (auto a = alive.lock(); !a || !*a) return;
            HXLog("获取设备更新失败,");
            openUpgradeFirmwareView();
        });
}

void HomeDeviceRoad::openUpgradeFirmwareView() {
    auto item = p_.session->mouseInfoItem();
    // An offer is for the device it was asked for; another mouse may be another model.
    if (!item->hasDevice() || *item->sn != otaSerial_) return;
    if (offerIsNewer(otaDic_, item->softwareVersion)) view_.openUpdateWindow(otaDic_);
}

bool HomeDeviceRoad::offerIsNewer(const json& offer,
                                  const std::optional<std::string>& deviceVersion) {
    if (!offer.is_object()) return false;
    auto version = offer.find("version");
    if (version == offer.end()) return false;
    std::string offered;
    if (version->is_string())
        offered = version->get<std::string>();
    else if (version->is_number())
        offered = version->dump();
    else
        return false;
    // A missing device version is compared as an empty string; only a negative comparison, device
    // below offer, opens the window.
    return CheckVersionHelper::compareVersions(deviceVersion.value_or(""), offered) < 0;
}

std::string HomeDeviceRoad::loggedReply(const json& reply) {
    // Works on a copy, so the caller's reply keeps its token; a reply that is not an object is
    // logged unchanged.
    json shown = reply;
    if (shown.is_object() && shown.contains("datas")) shown["datas"] = "<redacted>";
    return log::clip(shown.dump(-1, ' ', false, json::error_handler_t::replace));
}

}  // namespace mivora

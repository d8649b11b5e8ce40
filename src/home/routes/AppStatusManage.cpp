/*
 * Builds the self-test page's twelve-item status list from a Facts snapshot, and gathers that
 * snapshot from the application's stores and probes. getStatusList only formats, so a caller can
 * supply Facts of its own. currentFacts reads each source once, except the permissions, which stay
 * a function.
 */
#include "home/routes/AppStatusManage.h"

#include <fmt/format.h>
#include <unistd.h>

#include <filesystem>

#include "core/Coding.h"
#include "core/HXUserInfoData.h"
#include "core/Log.h"
#include "core/language/LanguageManger.h"
#include "core/services/HXAuthorizeManager.h"
#include "profiles/DeviceConfigManger.h"
#include "profiles/DpiManger.h"

namespace mivora {

nlohmann::ordered_json AppStatusManage::getStatusList(const Facts& f) {
    HXLog("App Path: {}", f.bundlePath);
    // The status is whatever JSON value is passed: the start-up switch and the four permission
    // items give true or false, the others the number 0 or 1.
    auto item = [&](const std::string& text, nlohmann::ordered_json status) {
        return nlohmann::ordered_json{{"item", text}, {"status", status}, {"timestamp", f.timestamp}};
    };
    // With no permission function, every kind counts as not granted.
    auto permitted = [&](int64_t kind) { return f.permission && f.permission(kind); };
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    list.push_back(item(fmt::format("程序路径: {}", f.bundlePath), 1));
    list.push_back(item(fmt::format("程序: {}", f.bootUpSwitch ? "开机启动" : "开机不启动"),
                        f.bootUpSwitch));
    list.push_back(item(fmt::format("设备匹配上产品 : {}, model : {}", f.deviceName, f.model), 1));
    list.push_back(item(fmt::format("DPI: {}", f.dpiLabel), 1));
    // {:f} prints six decimals, so a battery of 85 shows as 85.000000.
    list.push_back(item(fmt::format("电量: {:f}", f.battery), 1));
    // The three fixed texts carry a real status.
    list.push_back(item("接入网络", f.netStatus == 1 || f.netStatus == 2 ? 1 : 0));
    list.push_back(item("服务器时间验证成功", f.clockOff ? 0 : 1));
    const bool accessibility = permitted(3), microphone = permitted(1), screen = permitted(4),
               speech = permitted(2);
    list.push_back(item(accessibility ? "辅助功能权限已开启" : "辅助功能权限未开启", accessibility));
    list.push_back(item(microphone ? "麦克风权限已开启" : "麦克风权限未开启", microphone));
    list.push_back(item(screen ? "屏幕录制权限已开启" : "屏幕录制权限未开启", screen));
    list.push_back(item(speech ? "语音识别权限已开启" : "语音识别权限未开启", speech));
    list.push_back(item("连接成功", f.deviceConnected ? 1 : 0));
    return list;
}

AppStatusManage::Facts AppStatusManage::currentFacts(bool clockOff) {
    Facts f;
    std::error_code ec;
    // The link names the running executable; on failure ec is set and the path is empty.
    f.bundlePath = std::filesystem::read_symlink("/proc/self/exe", ec).string();
    f.bootUpSwitch = LanguageManger::sharedLanguageManger().bootUpSwitch();
    auto& profile = DeviceConfigManger::sharedDeviceConfigManger();
    if (auto local = profile.localModel()) f.deviceName = local->device.value_or("");
    const auto device = HXUserInfoData::sharedHXUserInfoData().mouseInfoItem();
    f.model = device->deviceNum;
    f.battery = device->power;
    f.deviceConnected = device->hasDevice();
    f.dpiLabel = DpiManger::sharedDpiManger().getDpiStringWithDpiNum();
    f.netStatus = HXUserInfoData::sharedHXUserInfoData().netStatus;
    f.clockOff = clockOff;
    // Checked only when getStatusList calls it, not when the facts are taken.
    f.permission = [](int64_t kind) {
        return HXAuthorizeManager::checkSystemPermission(static_cast<uint64_t>(kind));
    };
    f.timestamp = coding::hx_getCurrentDateString();
    return f;
}

}  // namespace mivora

/*
 * Builds usage-statistics events from the current session, device profile and app version, and
 * logs them. currentSources reads everything once per event. eventWithState picks a record by
 * state, merges the common fields over it and wraps the result in a sendStatEvent script string.
 * The builders without arguments make the same records on fresh sources.
 */
#include "home/StatisticManager.h"

#include "core/Coding.h"
#include "core/HXUserInfoData.h"
#include "core/Log.h"
#include "profiles/DeviceConfigManger.h"

namespace mivora {

namespace {

// States 0 to 4 name an event; any other state gives "", which eventWithState turns into an empty
// record.
const char* eventName(uint64_t state) {
    switch (state) {
        case 0:
            return "tovel_event_login";
        case 1:
            return "tovel_event_register";
        case 2:
            return "tovel_event_function";
        case 3:
            return "tovel_event_usage";
        case 4:
            return "tovel_event_error";
        default:
            return "";
    }
}

std::string text(const nlohmann::json& value) {
    // Compact JSON; invalid UTF-8 in a value is replaced instead of throwing, so a bad serial or
    // name cannot abort an event.
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

StatisticManager::Sources StatisticManager::currentSources() {
    HXUserInfoData& session = HXUserInfoData::sharedHXUserInfoData();
    const auto item = session.mouseInfoItem();
    Sources s;
    s.modelNumber = item->deviceNum;
    s.serialNumber = item->sn.value_or("");
    s.ipAddress = session.ipAddress.value_or("");
    s.displayName = DeviceConfigManger::sharedDeviceConfigManger().getDisplayName();
    s.version = MIVORA_VERSION;
    s.now = coding::hx_getCurrentDateString();
    return s;
}

nlohmann::json StatisticManager::loginDatas(const Sources& s) {
    return {
        {"tovel_stat_logintype", "device"},
        {"tovel_stat_model", std::to_string(s.modelNumber)},
        {"tovel_stat_devicetype", "mouse"},
        {"tovel_stat_apptype", "pendra"},
        {"tovel_data_devicesn", s.serialNumber},
        {"tovel_data_time", s.now},
        {"tovel_data_userid", s.serialNumber},
        {"tovel_stat_os", "OS X"},
        {"tovel_stat_version", s.version},
        {"tovel_stat_os_datawith", "64"},
        {"tovel_stat_cpuarch", "64"},
        {"tovel_data_location", s.ipAddress},
        {"tovel_stat_productcode", "v8"},
        {"tovel_stat_productname", s.displayName},
        {"tovel_event_name", "tovel_event_login"},
    };
}

nlohmann::json StatisticManager::commonDatas(const Sources& s) {
    return {
        {"tovel_stat_model", std::to_string(s.modelNumber)},
        {"tovel_stat_devicetype", "mouse"},
        {"tovel_stat_apptype", "pendra"},
        {"tovel_data_devicesn", s.serialNumber},
        {"tovel_data_time", s.now},
        {"tovel_data_userid", ""},
    };
}

// Only the version comes from the sources; the other fields are fixed texts.
nlohmann::json StatisticManager::funtionDatas(const Sources& s) {
    return {
        {"tovel_stat_function", "device"}, {"tovel_data_start", "OS X"},
        {"tovel_data_end", s.version},     {"tovel_data_duration", "64"},
        {"tovel_data_context", "64"},
    };
}

nlohmann::json StatisticManager::loginDatas() {
    return loginDatas(currentSources());
}
nlohmann::json StatisticManager::commonDatas() {
    return commonDatas(currentSources());
}
nlohmann::json StatisticManager::funtionDatas() {
    return funtionDatas(currentSources());
}

StatisticManager::Event StatisticManager::eventWithState(uint64_t state,
                                                         const nlohmann::json& datas,
                                                         const Sources& sources) {
    Event event;
    event.name = eventName(state);
    // A function event carries the caller's data, or an empty object if that is not an object;
    // every other known state carries the login record, its tovel_event_name still
    // "tovel_event_login".
    if (state == kFunctionState)
        event.record = datas.is_object() ? datas : nlohmann::json::object();
    else if (!event.name.empty())
        event.record = loginDatas(sources);
    else
        event.record = nlohmann::json::object();
    // Logged before the common fields are merged, so the log lacks them.
    HXLog("事件统计：{} - {}", event.name, text(event.record));
    const nlohmann::json common = commonDatas(sources);
    // Common fields replace same-named ones: a login record's tovel_data_userid, the serial
    // number, becomes "" here.
    for (const auto& [key, value] : common.items()) event.record[key] = value;
    // Example, state 2 with {"a":1}: "sendStatEvent('tovel_event_function',{"a":1,...});", with
    // keys in nlohmann's sorted order.
    event.script = "sendStatEvent('" + event.name + "'," + text(event.record) + ");";
    return event;
}

void StatisticManager::deviceStatisticWtihState(uint64_t state, const nlohmann::json& datas) {
    // No page is named to receive the event: building and logging it is all there is.
    (void)eventWithState(state, datas, currentSources());
}

}  // namespace mivora

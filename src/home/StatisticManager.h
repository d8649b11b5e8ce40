#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

namespace mivora {

// Usage-statistics events (login, registration, a function's use, usage, an error), each built
// as a call of the page function "sendStatEvent". No page is named to receive them, so every
// event is built and logged only.
class StatisticManager {
  public:
    static constexpr uint64_t kLoginState = 0;
    static constexpr uint64_t kFunctionState = 2;

    // What the records are made of, read once per event.
    struct Sources {
        int64_t modelNumber = 0;
        std::string serialNumber;  // "" without a device
        std::string ipAddress;     // the host probe's client address, "" when none
        std::string displayName;   // the profile's
        std::string version;       // the application's short version
        std::string now;           // local time, "yyyy-MM-dd HH:mm:ss"
    };
    struct Event {
        std::string name;  // "" for an unknown state
        nlohmann::json record;
        std::string script;  // sendStatEvent('name',{...});
    };

    static void deviceStatisticWtihState(uint64_t state, const nlohmann::json& datas);

    static nlohmann::json loginDatas();
    static nlohmann::json commonDatas();
    static nlohmann::json funtionDatas();

    // The parts, on given sources.
    static Sources currentSources();
    static Event eventWithState(uint64_t state, const nlohmann::json& datas,
                                const Sources& sources);
    static nlohmann::json loginDatas(const Sources& sources);
    static nlohmann::json commonDatas(const Sources& sources);
    static nlohmann::json funtionDatas(const Sources& sources);
};

}  // namespace mivora

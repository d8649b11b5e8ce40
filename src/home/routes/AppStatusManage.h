#pragma once

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>

namespace mivora {

// The diagnostic status list of the self-test page: twelve items with their status and the time
// they were taken.
class AppStatusManage {
  public:
    // What the list reads, at the moment it is built.
    struct Facts {
        std::string bundlePath;
        bool bootUpSwitch = false;
        std::string deviceName;  // the built-in profile's device name
        int64_t model = 0;
        std::string dpiLabel;
        double battery = 0;
        int64_t netStatus = 0;       // -1 unknown, 0 none, 1 mobile, 2 ordinary
        bool clockOff = false;       // the last finished clock check found more than 120 s
        bool deviceConnected = false;  // a serial number is known
        // Permission kinds: 1 microphone, 2 speech recognition, 3 accessibility, 4 screen.
        std::function<bool(int64_t kind)> permission;
        std::string timestamp;  // "yyyy-MM-dd HH:mm:ss"
    };

    static nlohmann::ordered_json getStatusList(const Facts& facts);
    // The facts from the application's stores and probes.
    static Facts currentFacts(bool clockOff);
};

}  // namespace mivora

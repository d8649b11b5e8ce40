#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace mivora {

// What the connected mouse reported about itself, plus what the USB link adds. A new record has
// every number 0, every flag false and every text absent.
struct HXMouseInfoItem {
    int64_t deviceConnectionMode = 0;  // 1 USB, 2 Bluetooth LE, 0 none
    bool mousePowerOFF = false;
    bool isOpenDownUrl = false;
    uint16_t vid = 0;
    uint16_t pid = 0;
    std::optional<std::string> sn;
    std::optional<std::string> productURL;
    int64_t devieType = 0;  // audio kind: 1 USB, 6 USB raw-data microphone, 0 otherwise
    int64_t type = 0;       // optical sensor type, 0 to 15
    int64_t deviceNum = 0;  // model number
    int64_t dpi = 0;        // raw DPI code
    int64_t led = 0;
    double power = 0;  // battery percent, unscaled
    std::optional<std::string> softwareVersion;

    // Absent and empty serial numbers both mean that no device is attached.
    bool hasDevice() const { return sn.has_value() && !sn->empty(); }
};

}  // namespace mivora

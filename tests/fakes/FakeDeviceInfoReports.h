#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "device/DeviceInfoReports.h"

namespace mivora::test {

// Records, in order, what the parser handed on as "setMouseInfo"/"setTarNikMouseInfo"/
// "setUsbAudioInputMode", with the report and the Bluetooth flag it came with.
class FakeDeviceInfoReports : public DeviceInfoReports {
  public:
    struct Call {
        std::string name;
        std::vector<uint8_t> report;
        bool isBooth = false;
    };

    bool tarnik = false;
    std::string manufacturer;
    bool newProtocol = false;
    std::vector<Call> calls;

    bool isTarnik() override { return tarnik; }
    void setTarNikMouseInfo(const std::vector<uint8_t>& report) override {
        calls.push_back({"setTarNikMouseInfo", report, false});
    }
    void setMouseInfo(const std::vector<uint8_t>& report, bool isBooth) override {
        calls.push_back({"setMouseInfo", report, isBooth});
    }
    void setUsbAudioInputMode(bool isBooth) override {
        calls.push_back({"setUsbAudioInputMode", {}, isBooth});
    }
    std::string getManufacturer() override { return manufacturer; }
    bool isNewProtocol(bool) override { return newProtocol; }
};

}  // namespace mivora::test

#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mivora {

// What the report parser hands on for reports that describe the device: the device-information
// report, the one receiver's serial report and the USB audio mode that follows an information
// report.
class DeviceInfoReports {
  public:
    virtual ~DeviceInfoReports() = default;
    // The USB link holds the receiver whose non-audio reports are all serial reports.
    virtual bool isTarnik() = 0;
    virtual void setTarNikMouseInfo(const std::vector<uint8_t>& report) = 0;
    virtual void setMouseInfo(const std::vector<uint8_t>& report, bool isBooth) = 0;
    // isBooth: the Bluetooth flag of the last parsed report.
    virtual void setUsbAudioInputMode(bool isBooth) = 0;
    // The USB "Manufacturer" and "Product" strings of the held data interface; "" when none.
    virtual std::string getManufacturer() { return ""; }
    virtual std::string getProduct() { return ""; }
    // Whether the attached device speaks the new protocol (how its model number is read).
    virtual bool isNewProtocol(bool /*isBooth*/) { return false; }
};

}  // namespace mivora

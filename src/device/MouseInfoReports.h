#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "device/DeviceInfoReports.h"

namespace mivora {

class BleLinkState;
class DeviceConfigManger;
class Dispatch;
class DpiManger;
class HXUserInfoData;
class NotificationCenter;
class UsbLinkState;

// The reports that describe the device: the information report, which makes a new current-device
// record each time and says by notification whether a device appeared or a known one has new
// values; the one receiver's serial report; and the USB audio kind that follows. Main thread
// only.
class MouseInfoReports : public DeviceInfoReports {
  public:
    using Bytes = std::vector<uint8_t>;

    static constexpr int32_t kReceiverVendorId = 0x1EA7;
    static constexpr int32_t kReceiverProductId = 0x0066;
    static constexpr int64_t kReceiverDeviceNum = 205;

    // Null collaborators read as "no such thing": no link, no profile, no DPI table; a null
    // dispatch is Dispatch::shared() at the time of use.
    MouseInfoReports(HXUserInfoData& session, NotificationCenter& center, Dispatch* dispatch,
                     DpiManger* dpi = nullptr, DeviceConfigManger* profiles = nullptr,
                     UsbLinkState* usb = nullptr, BleLinkState* ble = nullptr);

    // Wired to the shared session record, notification centre, dispatch, DPI tables and profile
    // store; the links hand in their state when they exist.
    static MouseInfoReports& sharedMouseInfoReports();

    void setUsbLinkState(UsbLinkState* usb) { usb_ = usb; }
    void setBleLinkState(BleLinkState* ble) { ble_ = ble; }

    // DeviceInfoReports
    bool isTarnik() override;
    void setTarNikMouseInfo(const Bytes& data) override;
    void setMouseInfo(const Bytes& data, bool isBooth) override;
    void setUsbAudioInputMode(bool isBooth) override;
    std::string getManufacturer() override;
    std::string getProduct() override;
    bool isNewProtocol(bool isBooth) override;

    // The model number of an information report; 0 for fewer than 10 bytes.
    int64_t getDeviceNum(const Bytes& data, bool isBooth);
    static int32_t getDataIntValue(const Bytes& data);
    static bool isDataAllZeros(const Bytes& data);

  private:
    // The string property converted as the C library's "C" locale does; none when a character
    // does not convert.
    std::optional<std::string> usbString(const char* key);

    HXUserInfoData& session_;
    NotificationCenter& center_;
    Dispatch* dispatch_;
    DpiManger* dpi_;
    DeviceConfigManger* profiles_;
    UsbLinkState* usb_;
    BleLinkState* ble_;
};

}  // namespace mivora

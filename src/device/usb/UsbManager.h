#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "device/PacketSink.h"
#include "device/UsbLinkState.h"
#include "platform/Dispatch.h"

namespace mivora {

class ConnectionDataManager;
class HidBackend;
class HidDevice;
class HXUserInfoData;
class NotificationCenter;

// The USB link: picks the mouse's vendor data interface and the firmware-update interface out of
// every HID device the backend reports, feeds the data interface's reports to the parser and
// writes command packets to it. Main loop only, except otaUpdateWith.
class UsbManager : public PacketSink, public UsbLinkState {
  public:
    using Bytes = std::vector<uint8_t>;
    using DevicePtr = std::shared_ptr<HidDevice>;
    using OtaBlock = std::function<void(const Bytes& report)>;
    // The known mice: objects with "vid" and "pid" hexadecimal texts.
    using PidListSource = std::function<std::vector<nlohmann::json>()>;

    // Starts matching at once. Collaborators are not owned and must outlive this object.
    UsbManager(HidBackend& backend, Dispatch& dispatch, HXUserInfoData& userInfo,
               ConnectionDataManager& parser, NotificationCenter& center, PidListSource pidList);
    ~UsbManager() override;
    UsbManager(const UsbManager&) = delete;
    UsbManager& operator=(const UsbManager&) = delete;

    // The process-wide link on hidraw, plugged into the shared packet builder. Its first call
    // starts matching.
    static UsbManager& sharedUsbManager();

    void dizivUduUSBConnectDevice(const DevicePtr& device);
    void dizivUduUSBRomveDevice(const DevicePtr& device);
    void dizivUduUSBDataHandleWithDeviceRef(const DevicePtr& device, const Bytes& report);
    // One command packet as an 8-byte output report with report id 0x0A.
    void sendHidData(const Bytes& data);
    void robotOTAConnectDevice(const DevicePtr& device);
    void roboOtaDataHandleWithDeviceRef(const DevicePtr& device, const Bytes& report);

    // ---- the firmware-update interface -------------------------------------------------------
    // The opening report 0A 00 01 02 of a USB update.
    void otaStartsOpen();
    // One firmware command as a 64-byte output report with report id 0. Callable from any
    // thread: off the main loop it is queued there.
    void otaUpdateWith(const Bytes& command);
    // Receives every input report of the firmware-update interface; an empty block removes the
    // consumer, and reports are then dropped.
    void hidOtaUpdateBlock(OtaBlock block);

    bool isCurrentDecive(const DevicePtr& device) const;
    void initDeviceInfo();
    // The "Product" string of the data interface; "" when none is held or it is not ASCII.
    std::string getManufacturerName() const;

    // The data interface of the attached mouse, none when no mouse is attached by USB.
    const DevicePtr& deviceRef() const { return deviceRef_; }
    const DevicePtr& otaDeviceRef() const { return otaDeviceRef_; }

    // PacketSink: the packet builder's USB path.
    void sendPacket(const Bytes& packet) override { sendHidData(packet); }

    // UsbLinkState: what the report handlers read of the held data interface.
    bool hasDataInterface() const override { return deviceRef_ != nullptr; }
    int32_t dataInterfaceVendorId() const override;
    int32_t dataInterfaceProductId() const override;
    std::optional<std::string> dataInterfaceText(const std::string& key) const override;

    bool hidDeviceConnected = false;  // kept for the record; nothing reads it

  private:
    void matched(const DevicePtr& device);

    Dispatch& dispatch_;
    HXUserInfoData& userInfo_;
    ConnectionDataManager& parser_;
    NotificationCenter& center_;
    PidListSource pidList_;
    std::thread::id mainThread_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

    DevicePtr deviceRef_;
    // deviceRef_'s texts, converted when it was accepted.
    std::optional<std::string> manufacturer_;
    std::optional<std::string> product_;
    DevicePtr otaDeviceRef_;
    OtaBlock otaBackBlock_;
};

}  // namespace mivora

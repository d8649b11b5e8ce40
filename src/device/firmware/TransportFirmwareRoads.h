#pragma once

#include "device/firmware/FirmwareRoads.h"

namespace mivora {

class BluetoothManager;
class BluetoothService;
class NotificationCenter;
class UsbManager;

// The two roads over the application's own links.
class TransportFirmwareRoads : public FirmwareRoads {
  public:
    // Collaborators are not owned and must outlive this object.
    TransportFirmwareRoads(UsbManager& usb, BluetoothService& ble, BluetoothManager& router,
                           NotificationCenter& center);
    // Over the shared links.
    static TransportFirmwareRoads& shared();

    void otaStartsOpen() override;
    std::shared_ptr<FirmwareChannel> usbChannel() override;
    void TestMethodWithState(bool on) override;
    std::shared_ptr<FirmwareChannel> bluetoothChannel() override;

  private:
    UsbManager& usb_;
    BluetoothService& ble_;
    BluetoothManager& router_;
    NotificationCenter& center_;
};

}  // namespace mivora

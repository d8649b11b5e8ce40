#pragma once

#include "core/NotificationCenter.h"
#include "device/firmware/FirmwareChannel.h"
#include "platform/BleCentral.h"

namespace mivora {

class BluetoothManager;
class BluetoothService;

// The Bluetooth LE road: commands written to the firmware write characteristic of the attached
// peripheral; of everything the peripheral sends while the road is open, only the values of the
// firmware read characteristic are answers, and the rest is dropped. Closing hands the router
// back to the report parser. The peripheral's disconnection ends the road.
class BluetoothFirmwareChannel : public FirmwareChannel {
  public:
    // Collaborators are not owned and must outlive this object.
    BluetoothFirmwareChannel(BluetoothService& service, BluetoothManager& router,
                             NotificationCenter& center, BlePeripheralPtr peripheral,
                             BleCharacteristicPtr writeCharacteristic);
    ~BluetoothFirmwareChannel() override;

    void open(Answer answer, Dropped dropped) override;
    void close() override;
    void write(const Bytes& command) override;

  private:
    BluetoothService& service_;
    BluetoothManager& router_;
    NotificationCenter& center_;
    BlePeripheralPtr peripheral_;
    BleCharacteristicPtr writeCharacteristic_;
    NotificationCenter::Token linkWatch_;
    bool open_ = false;
};

}  // namespace mivora

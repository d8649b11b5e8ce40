/*
 * Carries a firmware update over Bluetooth LE. open() routes the router's values to answer only
 * when they come from the firmware read characteristic. It also watches the link notification and
 * calls dropped once the service's discovered peripheral is no longer the one this road was made
 * for. close() undoes both, only once thanks to open_, and the destructor calls it. write() sends
 * a command only when the write characteristic exists and allows writing.
 */
#include "device/firmware/BluetoothFirmwareChannel.h"

#include "core/Log.h"
#include "device/ble/BluetoothManager.h"
#include "device/ble/BluetoothService.h"

namespace mivora {

BluetoothFirmwareChannel::BluetoothFirmwareChannel(BluetoothService& service,
                                                   BluetoothManager& router,
                                                   NotificationCenter& center,
                                                   BlePeripheralPtr peripheral,
                                                   BleCharacteristicPtr writeCharacteristic)
    : service_(service),
      router_(router),
      center_(center),
      peripheral_(std::move(peripheral)),
      writeCharacteristic_(std::move(writeCharacteristic)) {}

BluetoothFirmwareChannel::~BluetoothFirmwareChannel() {
    close();
}

void BluetoothFirmwareChannel::open(Answer answer, Dropped dropped) {
    open_ = true;
    router_.bleOtaUpdateCallBack(
        [answer = std::move(answer)](const std::string&, const Bytes& value,
                                     const std::string& characteristicUuid) {
            // Key, audio and information reports arrive on other characteristics.
            if (characteristicUuid == BluetoothService::kOtaReadUuid) answer(value);
        });
    // The link clears the attached peripheral when it goes away, and says so.
    linkWatch_ = center_.addObserver("RefreshViewNotification", [this, dropped] {
        if (open_ && service_.discoveredPeripheral() != peripheral_ && dropped) dropped();
    });
}

void BluetoothFirmwareChannel::close() {
    if (!open_) return;
    open_ = false;
    linkWatch_.reset();
    router_.bleOtaUpdateCallBack(nullptr);
}

void BluetoothFirmwareChannel::write(const Bytes& command) {
    if (!peripheral_ || !writeCharacteristic_) {
        HXLog("没有固件写特征，命令未发送");
        return;
    }
    // Either write property suffices; a characteristic with neither gets the command logged and
    // dropped.
    if (!(writeCharacteristic_->properties &
          (BleCharacteristic::kWrite | BleCharacteristic::kWriteWithoutResponse))) {
        HXLog("该字段不可写！");
        return;
    }
    service_.sendData(command, peripheral_, writeCharacteristic_);
}

}  // namespace mivora

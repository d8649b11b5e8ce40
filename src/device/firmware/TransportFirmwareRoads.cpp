/*
 * Supplies firmware channels over the application's USB and Bluetooth LE links by delegating to
 * the shared managers. It keeps only references to the links, and each channel call builds a new
 * channel object.
 */
#include "device/firmware/TransportFirmwareRoads.h"

#include "core/NotificationCenter.h"
#include "device/ble/BluetoothManager.h"
#include "device/ble/BluetoothService.h"
#include "device/firmware/BluetoothFirmwareChannel.h"
#include "device/firmware/UsbFirmwareChannel.h"
#include "device/usb/UsbManager.h"

namespace mivora {

TransportFirmwareRoads::TransportFirmwareRoads(UsbManager& usb, BluetoothService& ble,
                                               BluetoothManager& router, NotificationCenter& center)
    : usb_(usb), ble_(ble), router_(router), center_(center) {}

TransportFirmwareRoads& TransportFirmwareRoads::shared() {
    // Never deleted, so the reference stays valid for the whole process.
    static auto* roads = new TransportFirmwareRoads(
        UsbManager::sharedUsbManager(), BluetoothService::sharedManager(),
        BluetoothManager::sharedBluetoothManager(), NotificationCenter::defaultCenter());
    return *roads;
}

void TransportFirmwareRoads::otaStartsOpen() {
    usb_.otaStartsOpen();
}

std::shared_ptr<FirmwareChannel> TransportFirmwareRoads::usbChannel() {
    // Each call makes a new channel over the same USB manager.
    return std::make_shared<UsbFirmwareChannel>(usb_);
}

void TransportFirmwareRoads::TestMethodWithState(bool on) {
    ble_.TestMethodWithState(on);
}

std::shared_ptr<FirmwareChannel> TransportFirmwareRoads::bluetoothChannel() {
    // Gives nullptr until a peripheral and its write characteristic are both known. begin()
    // reports that case as a missing road.
    if (!ble_.discoveredPeripheral() || !ble_.OTAWriteCharacteristic()) return nullptr;
    return std::make_shared<BluetoothFirmwareChannel>(
        ble_, router_, center_, ble_.discoveredPeripheral(), ble_.OTAWriteCharacteristic());
}

}  // namespace mivora

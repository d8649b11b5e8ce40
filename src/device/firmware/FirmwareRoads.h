#pragma once

#include <memory>

#include "device/firmware/FirmwareChannel.h"

namespace mivora {

// What the firmware window needs of the two links to start an update on either road.
class FirmwareRoads {
  public:
    virtual ~FirmwareRoads() = default;

    // USB: the opening report on the firmware interface, sent a second before the engine starts.
    virtual void otaStartsOpen() = 0;
    virtual std::shared_ptr<FirmwareChannel> usbChannel() = 0;
    // Bluetooth LE: the link's firmware mode (notifications of the firmware read characteristic).
    virtual void TestMethodWithState(bool on) = 0;
    // The firmware characteristics of the connected peripheral; nullptr when there is none.
    virtual std::shared_ptr<FirmwareChannel> bluetoothChannel() = 0;
};

}  // namespace mivora

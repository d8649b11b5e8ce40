#pragma once

#include <optional>
#include <string>

#include "platform/BleCentral.h"

namespace mivora {

// One peripheral of the last retrieve round.
struct BlueDeviceModel {
    BlePeripheralPtr peripheral;
    BleCharacteristicPtr writeCharacteristic;  // never set
    std::optional<std::string> deviceName;
    std::string identifier;
};

}  // namespace mivora

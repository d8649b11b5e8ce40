/*
 * Routes each value from the peripheral to one of two places. While the firmware-update callback
 * is set, it gets the value as hex text, the raw bytes and the characteristic UUID; otherwise the
 * value goes to the connection-data parser.
 */
#include "device/ble/BluetoothManager.h"

#include "core/Coding.h"
#include "device/ConnectionDataManager.h"

namespace mivora {

BluetoothManager::BluetoothManager(ConnectionDataManager& parser) : parser_(parser) {}

BluetoothManager& BluetoothManager::sharedBluetoothManager() {
    static BluetoothManager* shared =
        new BluetoothManager(ConnectionDataManager::sharedConnectionDataManager());
    return *shared;
}

void BluetoothManager::receivedMessage(const Bytes& value, const std::string& characteristicUuid) {
    if (otaUpdateBlock) {
        // Copied first: the block may remove itself.
        OtaUpdateBlock block = otaUpdateBlock;
        block(coding::lowerHex(value), value, characteristicUuid);
        return;
    }
    parser_.beginProcessingTheConnectionData(value, true);
}

}  // namespace mivora

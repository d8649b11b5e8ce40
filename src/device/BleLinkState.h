#pragma once

#include <string>
#include <vector>

namespace mivora {

// What the report handlers read of the Bluetooth LE link. UUIDs are in the normalised text form
// (short upper case on the Bluetooth base, upper-case 128-bit otherwise).
class BleLinkState {
  public:
    virtual ~BleLinkState() = default;
    // The command characteristic, kept after a disconnection; "" when there never was one.
    virtual std::string writeCharacteristicUUID() const = 0;
    // The services of the current peripheral; empty when there is none.
    virtual std::vector<std::string> peripheralServiceUUIDs() const = 0;
    // The connected peripheral has no service "FFF0".
    virtual bool isNewAgreement() const = 0;
};

}  // namespace mivora

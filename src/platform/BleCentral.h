#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace mivora {

// UUID texts below are always in the form of bleuuid::normalise ("FFF0", upper-case 128-bit).

struct BleCharacteristic {
    enum Property : uint32_t {
        kBroadcast = 0x01,
        kRead = 0x02,
        kWriteWithoutResponse = 0x04,
        kWrite = 0x08,
        kNotify = 0x10,
        kIndicate = 0x20,
    };
    std::string uuid;
    uint32_t properties = 0;
    std::string handle;  // the backend's own name for it
};

struct BleService {
    std::string uuid;
    // Filled by characteristic discovery.
    std::vector<std::shared_ptr<BleCharacteristic>> characteristics;
    std::string handle;
};

// A peripheral the system knows. The backend keeps one object per peripheral, so the object
// itself identifies it.
struct BlePeripheral {
    std::string identifier;
    std::optional<std::string> name;
    // Filled by service discovery.
    std::vector<std::shared_ptr<BleService>> services;
    std::string handle;
};

enum class BleCentralState {
    Unknown = 0,
    Resetting = 1,
    Unsupported = 2,
    Unauthorized = 3,
    PoweredOff = 4,
    PoweredOn = 5,
};

using BlePeripheralPtr = std::shared_ptr<BlePeripheral>;
using BleServicePtr = std::shared_ptr<BleService>;
using BleCharacteristicPtr = std::shared_ptr<BleCharacteristic>;

// What the central reports, always on the main loop. An error is a text; none means success.
class BleCentralDelegate {
  public:
    using Bytes = std::vector<uint8_t>;
    using Error = std::optional<std::string>;

    virtual ~BleCentralDelegate() = default;
    virtual void centralDidUpdateState(BleCentralState state) = 0;
    virtual void didConnect(const BlePeripheralPtr& peripheral) = 0;
    virtual void didFailToConnect(const BlePeripheralPtr& peripheral, const Error& error) = 0;
    virtual void didDisconnect(const BlePeripheralPtr& peripheral, const Error& error) = 0;
    virtual void didDiscoverServices(const BlePeripheralPtr& peripheral, const Error& error) = 0;
    virtual void didDiscoverCharacteristics(const BlePeripheralPtr& peripheral,
                                            const BleServicePtr& service, const Error& error) = 0;
    virtual void didUpdateNotificationState(const BlePeripheralPtr& peripheral,
                                            const BleCharacteristicPtr& characteristic,
                                            const Error& error) = 0;
    // A notification: a value the peripheral sent by itself.
    virtual void didUpdateValue(const BlePeripheralPtr& peripheral,
                                const BleCharacteristicPtr& characteristic, const Bytes& value,
                                const Error& error) = 0;
    // The answer of readValue: whatever the characteristic last held, which may be long stale.
    virtual void didReadValue(const BlePeripheralPtr& peripheral,
                              const BleCharacteristicPtr& characteristic, const Bytes& value,
                              const Error& error) = 0;
    virtual void didWriteValue(const BlePeripheralPtr& peripheral,
                               const BleCharacteristicPtr& characteristic, const Error& error) = 0;
};

// The central role: peripherals the system has connected, their services, notifications, reads
// and writes. Main loop only.
class BleCentral {
  public:
    using Bytes = std::vector<uint8_t>;

    virtual ~BleCentral() = default;
    // Not owned; the state is reported once it is known and on every change.
    virtual void setDelegate(BleCentralDelegate* delegate) = 0;
    virtual BleCentralState state() const = 0;
    // Peripherals connected to the system that offer any of the services.
    virtual std::vector<BlePeripheralPtr> retrieveConnectedPeripherals(
        const std::vector<std::string>& serviceUuids) = 0;
    virtual void connect(const BlePeripheralPtr& peripheral) = 0;
    // Ends this program's use of the peripheral; the system may keep its own link.
    virtual void cancelConnection(const BlePeripheralPtr& peripheral) = 0;
    virtual void discoverServices(const BlePeripheralPtr& peripheral) = 0;
    virtual void discoverCharacteristics(const BlePeripheralPtr& peripheral,
                                         const BleServicePtr& service) = 0;
    virtual void setNotifyValue(bool enabled, const BlePeripheralPtr& peripheral,
                                const BleCharacteristicPtr& characteristic) = 0;
    virtual void readValue(const BlePeripheralPtr& peripheral,
                           const BleCharacteristicPtr& characteristic) = 0;
    virtual void writeValue(const Bytes& value, const BlePeripheralPtr& peripheral,
                            const BleCharacteristicPtr& characteristic, bool withResponse) = 0;
};

}  // namespace mivora

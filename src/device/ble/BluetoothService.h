#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "device/BleLinkState.h"
#include "device/PacketSink.h"
#include "device/ble/BlueDeviceModel.h"
#include "platform/BleCentral.h"
#include "platform/Dispatch.h"

namespace mivora {

class BluetoothManager;
class HXUserInfoData;
class NotificationCenter;
class SendDataManage;

// The Bluetooth LE link: while no mouse is attached it asks the system every second for the
// connected peripherals that offer a listed UUID, connects to them, subscribes to the listed
// characteristics and takes the listed one writable without response as the command
// characteristic. Main loop only, except the firmware write.
class BluetoothService : public PacketSink, public BleLinkState, public BleCentralDelegate {
  public:
    using UuidListSource = std::function<std::vector<std::string>()>;

    static constexpr const char* kOtaWriteUuid = "02F00000-0000-0000-0000-00000000FF01";
    static constexpr const char* kOtaReadUuid = "02F00000-0000-0000-0000-00000000FF02";
    static constexpr const char* kOldAgreementService = "FFF0";

    // Makes itself the central's delegate. Collaborators are not owned and must outlive this.
    BluetoothService(BleCentral& central, Dispatch& dispatch, HXUserInfoData& userInfo,
                     BluetoothManager& router, SendDataManage& packets, NotificationCenter& center,
                     UuidListSource uuidList);
    ~BluetoothService() override;
    BluetoothService(const BluetoothService&) = delete;
    BluetoothService& operator=(const BluetoothService&) = delete;

    // The process-wide link on BlueZ, plugged into the shared packet builder. Its first call
    // starts following BlueZ on the system bus.
    static BluetoothService& sharedManager();

    // BleCentralDelegate
    void centralDidUpdateState(BleCentralState state) override;
    void didConnect(const BlePeripheralPtr& peripheral) override;
    void didFailToConnect(const BlePeripheralPtr& peripheral, const Error& error) override;
    void didDisconnect(const BlePeripheralPtr& peripheral, const Error& error) override;
    void didDiscoverServices(const BlePeripheralPtr& peripheral, const Error& error) override;
    void didDiscoverCharacteristics(const BlePeripheralPtr& peripheral,
                                    const BleServicePtr& service, const Error& error) override;
    void didUpdateNotificationState(const BlePeripheralPtr& peripheral,
                                    const BleCharacteristicPtr& characteristic,
                                    const Error& error) override;
    void didUpdateValue(const BlePeripheralPtr& peripheral,
                        const BleCharacteristicPtr& characteristic, const Bytes& value,
                        const Error& error) override;
    // Read answers are logged and go no further: a value read back is what the characteristic
    // last held (an old key code, an old firmware answer), never a report or an answer.
    void didReadValue(const BlePeripheralPtr& peripheral,
                      const BleCharacteristicPtr& characteristic, const Bytes& value,
                      const Error& error) override;
    void didWriteValue(const BlePeripheralPtr& peripheral,
                       const BleCharacteristicPtr& characteristic, const Error& error) override;

    // The firmware-update mode: notifications of the firmware read characteristic follow on.
    void TestMethodWithState(bool on);
    void peripheralHasbeenConnected();
    void peripheralHasbeenDisconnected();
    void cancelPeripheralConnection();
    // One command packet to the command characteristic, with response when it has the Write
    // property, else without when it can be written without response, else dropped.
    void sendData(const Bytes& data);
    // The same rule for any peripheral and characteristic (the firmware engine's writes).
    // Callable from any thread: off the main loop it is queued there.
    void sendData(const Bytes& data, const BlePeripheralPtr& peripheral,
                  const BleCharacteristicPtr& characteristic);
    void retrievePeripheralWithUUIDString();
    void waitingForConnectMouse();
    void stopWaitingTimer();

    // PacketSink: the packet builder's Bluetooth LE path.
    void sendPacket(const Bytes& packet) override { sendData(packet); }

    // BleLinkState: what the report handlers read of the link.
    std::string writeCharacteristicUUID() const override;
    std::vector<std::string> peripheralServiceUUIDs() const override;
    bool isNewAgreement() const override { return isNewAgreement_; }

    BleCentral& centralMgr() { return central_; }
    bool connected() const { return connected_; }
    bool isOTAWorking() const { return isOTAWorking_; }
    const BleCharacteristicPtr& writeCharacteristic() const { return writeCharacteristic_; }
    // The attached mouse; none when no mouse is attached by Bluetooth LE.
    const BlePeripheralPtr& discoveredPeripheral() const { return discoveredPeripheral_; }
    const BleCharacteristicPtr& OTAReadCharacteristic() const { return otaReadCharacteristic_; }
    const BleCharacteristicPtr& OTAWriteCharacteristic() const { return otaWriteCharacteristic_; }
    // The records of the last retrieve round.
    const std::vector<BlueDeviceModel>& deviceList() const { return deviceList_; }
    const std::set<std::string>& pendingConnections() const { return pendingConnections_; }
    // The attached mouse's service UUID in the form the cloud API takes; none before one is
    // attached. Like the protocol flag and the characteristics, kept after it goes away.
    const std::optional<std::string>& uuid() const { return uuid_; }
    bool isSearching() const { return !waitForConnectTimer_.isCancelled(); }

    std::optional<std::string> BLEName;  // kept for the record; nothing uses it

  private:
    // What one peripheral's discovery found. The link's own fields are the attached
    // peripheral's: another device of the same maker never changes where commands go.
    struct Discovered {
        std::optional<std::string> uuid;
        bool newAgreement = false;
        BleCharacteristicPtr write;
        BleCharacteristicPtr otaRead;
        BleCharacteristicPtr otaWrite;
    };
    // The link's fields from the attached peripheral's discovery.
    void adopt(const BlePeripheralPtr& peripheral);
    bool isListed(const std::string& uuid) const;
    void schedule(double seconds, std::function<void()> fn);

    BleCentral& central_;
    Dispatch& dispatch_;
    HXUserInfoData& userInfo_;
    BluetoothManager& router_;
    SendDataManage& packets_;
    NotificationCenter& center_;
    UuidListSource uuidList_;
    std::thread::id mainThread_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

    bool connected_ = false;
    bool isNewAgreement_ = false;
    bool isOTAWorking_ = false;
    BleCharacteristicPtr writeCharacteristic_;
    BlePeripheralPtr discoveredPeripheral_;
    std::vector<BlueDeviceModel> deviceList_;
    std::set<std::string> pendingConnections_;
    std::optional<std::string> uuid_;
    BleCharacteristicPtr otaReadCharacteristic_;
    BleCharacteristicPtr otaWriteCharacteristic_;
    std::map<BlePeripheralPtr, Discovered> discovered_;
    // The peripheral the fields come from: the attached one, or the last attached after it went
    // away (an update's mouse rebooting), whose rediscovery alone replaces them.
    BlePeripheralPtr fieldsOwner_;
    TimerHandle waitForConnectTimer_;
    TimerHandle powerOnStart_;
};

}  // namespace mivora

/*
 * Drives the Bluetooth LE link as the central's delegate. One second after power-on, a timer
 * starts that every second retrieves the connected peripherals offering listed UUIDs and connects
 * to them. Each connection leads to service and characteristic discovery, and the findings are
 * kept per peripheral in discovered_. Outside firmware-update mode, a listed characteristic
 * writable without response attaches its peripheral, copies that peripheral's findings into the
 * link's fields through adopt, and stops the search. Values from the attached peripheral go to the
 * router, and its disconnection restarts the search. Every delayed callback checks a weak_ptr to
 * alive_, so none runs its work after destruction.
 */
#include "device/ble/BluetoothService.h"

#include <algorithm>
#include <cctype>

#include "core/HXUserInfoData.h"
#include "core/Log.h"
#include "core/NotificationCenter.h"
#include "device/SendDataManage.h"
#include "device/ble/BluetoothManager.h"
#include "platform/BleUuid.h"
#include "platform/linux/BluezCentral.h"
#include "profiles/DeviceConfigManger.h"

namespace mivora {

namespace {

std::string lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Builds "(a, b)" for the log, or "(null)" when there are no services. The size check skips the
// separator before the first entry.
std::string serviceList(const BlePeripheral& peripheral) {
    if (peripheral.services.empty()) return "(null)";
    std::string out = "(";
    for (const auto& service : peripheral.services) {
        if (out.size() > 1) out += ", ";
        out += service->uuid;
    }
    return out + ")";
}

}  // namespace

// mainThread_ records the constructing thread; sendData compares against it to decide whether to
// queue the write.
BluetoothService::BluetoothService(BleCentral& central, Dispatch& dispatch,
                                   HXUserInfoData& userInfo, BluetoothManager& router,
                                   SendDataManage& packets, NotificationCenter& center,
                                   UuidListSource uuidList)
    : central_(central),
      dispatch_(dispatch),
      userInfo_(userInfo),
      router_(router),
      packets_(packets),
      center_(center),
      uuidList_(std::move(uuidList)),
      mainThread_(std::this_thread::get_id()) {
    central_.setDelegate(this);
}

// Stops delegate calls and cancels both timers. Calls already queued by schedule or sendData find
// alive_ expired once it is destroyed with this object.
BluetoothService::~BluetoothService() {
    central_.setDelegate(nullptr);
    waitForConnectTimer_.cancel();
    powerOnStart_.cancel();
}

BluetoothService& BluetoothService::sharedManager() {
    // Built once. The BlueZ central is a function-local static and the service is never destroyed.
    // The central starts only after the service is both its delegate and the packet builder's
    // link, so early callbacks find both in place.
    static BluetoothService* shared = [] {
        static BluezCentral central;
        auto* service = new BluetoothService(
            central, Dispatch::shared(), HXUserInfoData::sharedHXUserInfoData(),
            BluetoothManager::sharedBluetoothManager(), SendDataManage::sharedManager(),
            NotificationCenter::defaultCenter(), [] { return DeviceConfigManger::uuidList(); });
        SendDataManage::sharedManager().setBluetoothLink(service);
        central.start();
        return service;
    }();
    return *shared;
}

// Runs fn after the delay unless this object is gone. Unlike the timers, no handle is kept, so the
// call cannot be cancelled.
void BluetoothService::schedule(double seconds, std::function<void()> fn) {
    std::weak_ptr<bool> alive = alive_;
    dispatch_.after(seconds, [alive, fn = std::move(fn)] {
        if (!alive.expired()) fn();
    });
}

bool BluetoothService::isListed(const std::string& uuid) const {
    // The list is fetched on every call, so changes to it apply at once. The UUID is lower-cased
    // but the entries are compared as given, so only lower-case entries can match.
    const std::vector<std::string> list = uuidList_ ? uuidList_() : std::vector<std::string>{};
    return std::find(list.begin(), list.end(), lower(uuid)) != list.end();
}

void BluetoothService::centralDidUpdateState(BleCentralState state) {
    switch (state) {
        case BleCentralState::Unknown:
            HXLog("无法获取设备的蓝牙状态");
            break;
        case BleCentralState::Resetting:
            HXLog("蓝牙重置");
            break;
        case BleCentralState::Unsupported:
            HXLog("该设备不支持蓝牙");
            break;
        case BleCentralState::Unauthorized:
            HXLog("未授权蓝牙权限");
            break;
        case BleCentralState::PoweredOff:
            HXLog("蓝牙已关闭");
            powerOnStart_.cancel();
            stopWaitingTimer();
            break;
        case BleCentralState::PoweredOn: {
            HXLog("蓝牙已开启");
            // The adapter needs a moment after power-on; the search starts one second later
            // without holding up the main loop.
            powerOnStart_.cancel();
            std::weak_ptr<bool> alive = alive_;
            powerOnStart_ = dispatch_.after(1.0, [this, alive] {
                if (!alive.expired()) waitingForConnectMouse();
            });
            break;
        }
        default:
            HXLog("未知的蓝牙错误");
            break;
    }
}

void BluetoothService::waitingForConnectMouse() {
    HXLog("开始扫描");
    // A running timer means a search is already on, so repeated calls never stack a second timer.
    // A new one starts only after stopWaitingTimer or cancellation.
    if (!waitForConnectTimer_.isCancelled()) return;
    std::weak_ptr<bool> alive = alive_;
    waitForConnectTimer_ = dispatch_.every(1.0, [this, alive] {
        if (!alive.expired()) retrievePeripheralWithUUIDString();
    });
}

void BluetoothService::stopWaitingTimer() {
    waitForConnectTimer_.cancel();
    waitForConnectTimer_ = TimerHandle();
}

void BluetoothService::retrievePeripheralWithUUIDString() {
    std::vector<std::string> uuids;
    // Entries that do not normalise are dropped, and duplicates are kept once, in first-seen
    // order.
    for (const std::string& text : uuidList_ ? uuidList_() : std::vector<std::string>{}) {
        const std::optional<std::string> uuid = bleuuid::normalise(text);
        if (uuid && std::find(uuids.begin(), uuids.end(), *uuid) == uuids.end())
            uuids.push_back(*uuid);
    }
    // Each round starts a fresh list: the records describe the last round only.
    pendingConnections_.clear();
    deviceList_.clear();
    // Every second while searching, each returned peripheral gets a new record and a new connect
    // call.
    for (const BlePeripheralPtr& peripheral : central_.retrieveConnectedPeripherals(uuids)) {
        pendingConnections_.insert(peripheral->identifier);
        deviceList_.push_back({peripheral, nullptr, peripheral->name, peripheral->identifier});
        HXLog("正在连接:{},{}", peripheral->name.value_or("(null)"), serviceList(*peripheral));
        central_.connect(peripheral);
    }
}

void BluetoothService::didConnect(const BlePeripheralPtr& peripheral) {
    HXLog("---{}", peripheral->identifier);
    central_.discoverServices(peripheral);
}

void BluetoothService::didFailToConnect(const BlePeripheralPtr& peripheral, const Error& error) {
    if (error) HXLog("Failed to connect to {}. ({})", peripheral->identifier, *error);
}

void BluetoothService::didDiscoverServices(const BlePeripheralPtr& peripheral, const Error& error) {
    if (error) {
        HXLog("Error {}\n", *error);
        return;
    }
    Discovered& found = discovered_[peripheral];
    bool oldAgreement = false;
    for (const BleServicePtr& service : peripheral->services) {
        central_.discoverCharacteristics(peripheral, service);
        // The protocol flag is per peripheral: new unless one of its services is exactly "FFF0".
        if (service->uuid == kOldAgreementService) oldAgreement = true;
        if (isListed(service->uuid)) {
            // A listed short UUID becomes the 128-bit base form; for example, "ABCD" gives
            // "0000abcd-0000-1000-8000-00805f9b34fb". With several listed services, the last one
            // wins.
            found.uuid = "0000" + lower(service->uuid) + "-0000-1000-8000-00805f9b34fb";
            HXLog("当前设备的uuid == {}", *found.uuid);
        }
    }
    found.newAgreement = !oldAgreement;
    // A rediscovery of the peripheral the fields come from refreshes them.
    if (peripheral == fieldsOwner_) adopt(peripheral);
}

void BluetoothService::adopt(const BlePeripheralPtr& peripheral) {
    fieldsOwner_ = peripheral;
    const Discovered& found = discovered_[peripheral];
    uuid_ = found.uuid;
    isNewAgreement_ = found.newAgreement;
    // The command characteristic is replaced only by one that was actually found, while the
    // firmware characteristics are overwritten even when none was found.
    if (found.write) writeCharacteristic_ = found.write;
    otaReadCharacteristic_ = found.otaRead;
    otaWriteCharacteristic_ = found.otaWrite;
}

void BluetoothService::didDiscoverCharacteristics(const BlePeripheralPtr& peripheral,
                                                  const BleServicePtr& service,
                                                  const Error& error) {
    if (error) {
        HXLog("didDiscoverCharacteristicsForService error : {}", *error);
        return;
    }
    // Copied: a ready link may lead to calls that change the service's list.
    const std::vector<BleCharacteristicPtr> characteristics = service->characteristics;
    Discovered& found = discovered_[peripheral];
    for (const BleCharacteristicPtr& c : characteristics) {
        // The firmware characteristics are matched by exact text, before and regardless of the
        // listing, and the read one is subscribed whenever it is found.
        if (c->uuid == kOtaWriteUuid) found.otaWrite = c;
        if (c->uuid == kOtaReadUuid) {
            found.otaRead = c;
            central_.setNotifyValue(true, peripheral, c);
        }
        if (!isListed(c->uuid)) continue;
        if (c->properties & BleCharacteristic::kNotify) {
            HXLog("---订阅,UUID--{}", c->uuid);
            central_.setNotifyValue(true, peripheral, c);
        }
        if (c->properties & BleCharacteristic::kWriteWithoutResponse) {
            HXLog("---读写,UUID--{}", c->uuid);
            found.write = c;
            // During an update only the updating peripheral's rediscovery counts.
            if (!isOTAWorking_) {
                // Each qualifying characteristic attaches the peripheral again and schedules
                // another info request.
                discoveredPeripheral_ = peripheral;
                adopt(peripheral);
                peripheralHasbeenConnected();
            }
        }
    }
    // During an update, this is the only path that refreshes the fields, and only for the
    // peripheral they already come from.
    if (peripheral == fieldsOwner_) adopt(peripheral);
}

void BluetoothService::peripheralHasbeenConnected() {
    HXLog("外设已经完成连接");
    stopWaitingTimer();
    connected_ = true;
    // The info request goes out half a second after attachment, through whatever command
    // characteristic is set by then.
    schedule(0.5, [this] { sendData(packets_.sendGetBleInfo()); });
}

void BluetoothService::didUpdateNotificationState(const BlePeripheralPtr& peripheral,
                                                  const BleCharacteristicPtr& characteristic,
                                                  const Error&) {
    // Each subscription change triggers a read, whose answer only reaches didReadValue's log.
    central_.readValue(peripheral, characteristic);
}

void BluetoothService::didUpdateValue(const BlePeripheralPtr& peripheral,
                                      const BleCharacteristicPtr& characteristic,
                                      const Bytes& value, const Error& error) {
    if (error) {
        HXLog("错误信息❌--{}", *error);
        return;
    }
    // Other peripherals that offer a listed service are connected too; only the mouse speaks.
    if (!discoveredPeripheral_ || peripheral != discoveredPeripheral_) return;
    router_.receivedMessage(value, characteristic ? characteristic->uuid : "");
}

void BluetoothService::didReadValue(const BlePeripheralPtr&,
                                    const BleCharacteristicPtr& characteristic,
                                    const Bytes& value, const Error& error) {
    if (error) {
        HXLog("读特征值的错误信息❌--{}", *error);
        return;
    }
    HXLog("读回特征值 {} ({} 字节)，不作为上报数据", characteristic ? characteristic->uuid : "",
          value.size());
}

void BluetoothService::didWriteValue(const BlePeripheralPtr&, const BleCharacteristicPtr&,
                                     const Error& error) {
    if (error) HXLog("写特征值的错误信息❌--{}", *error);
}

std::string BluetoothService::writeCharacteristicUUID() const {
    return writeCharacteristic_ ? writeCharacteristic_->uuid : "";
}

std::vector<std::string> BluetoothService::peripheralServiceUUIDs() const {
    std::vector<std::string> out;
    if (discoveredPeripheral_)
        for (const auto& service : discoveredPeripheral_->services) out.push_back(service->uuid);
    return out;
}

// Turning this on also stops didDiscoverCharacteristics from attaching peripherals. Notifications
// of the firmware read characteristic are switched only when a mouse is attached and that
// characteristic is known.
void BluetoothService::TestMethodWithState(bool on) {
    isOTAWorking_ = on;
    if (discoveredPeripheral_ && otaReadCharacteristic_)
        central_.setNotifyValue(on, discoveredPeripheral_, otaReadCharacteristic_);
}

void BluetoothService::sendData(const Bytes& data) {
    // With no mouse attached or no command characteristic, the packet is dropped by the overload.
    sendData(data, discoveredPeripheral_, writeCharacteristic_);
}

void BluetoothService::sendData(const Bytes& data, const BlePeripheralPtr& peripheral,
                                const BleCharacteristicPtr& characteristic) {
    if (std::this_thread::get_id() != mainThread_) {
        std::weak_ptr<bool> alive = alive_;
        // The data and both pointers are captured when queued, so the write goes to the targets
        // given now, not to whatever is attached when it runs.
        dispatch_.async([this, alive, data, peripheral, characteristic] {
            if (!alive.expired()) sendData(data, peripheral, characteristic);
        });
        return;
    }
    if (!peripheral || !characteristic) return;
    // Write with response is chosen when both properties are present.
    if (characteristic->properties & BleCharacteristic::kWrite)
        central_.writeValue(data, peripheral, characteristic, true);
    else if (characteristic->properties & BleCharacteristic::kWriteWithoutResponse)
        central_.writeValue(data, peripheral, characteristic, false);
}

void BluetoothService::cancelPeripheralConnection() {
    if (!discoveredPeripheral_) return;
    // Handles the disconnect at once. When the attachment is cleared here, a later didDisconnect
    // for this peripheral returns early.
    central_.cancelConnection(discoveredPeripheral_);
    peripheralHasbeenDisconnected();
}

void BluetoothService::didDisconnect(const BlePeripheralPtr& peripheral, const Error&) {
    // Only the attached mouse going away detaches it.
    if (!discoveredPeripheral_ || peripheral != discoveredPeripheral_) return;
    central_.cancelConnection(discoveredPeripheral_);
    peripheralHasbeenDisconnected();
}

void BluetoothService::peripheralHasbeenDisconnected() {
    HXLog("外设断开连接");
    // Connection mode 1 keeps the attachment and the connected flag. Any other mode clears them
    // and the stored mouse info and asks views to refresh. Either way the search restarts, and
    // fieldsOwner_ stays, so the next rediscovery of the same peripheral refreshes the fields.
    if (userInfo_.mouseInfoItem()->deviceConnectionMode != 1) {
        discoveredPeripheral_ = nullptr;
        connected_ = false;
        userInfo_.setMouseInfoItem(nullptr);
        center_.post("RefreshViewNotification");
    }
    waitingForConnectMouse();
}

}  // namespace mivora

#pragma once

#include <giomm/dbusconnection.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/BleCentral.h"
#include "platform/linux/BluezObjectCache.h"

namespace mivora {

// The central role on BlueZ over the system D-Bus (DBUS_SYSTEM_BUS_ADDRESS when set): managed
// objects and their signals, Device1.Connect, GattCharacteristic1 StartNotify/StopNotify,
// ReadValue and WriteValue, all asynchronous on the main loop. Only this program's connections
// are ended by cancelConnection; the system's own link to a device stays.
class BluezCentral : public BleCentral {
  public:
    BluezCentral();
    ~BluezCentral() override;
    BluezCentral(const BluezCentral&) = delete;
    BluezCentral& operator=(const BluezCentral&) = delete;

    // Connects to the bus and follows org.bluez; the state is reported once it is known.
    void start();

    void setDelegate(BleCentralDelegate* delegate) override { delegate_ = delegate; }
    BleCentralState state() const override { return state_; }
    std::vector<BlePeripheralPtr> retrieveConnectedPeripherals(
        const std::vector<std::string>& serviceUuids) override;
    void connect(const BlePeripheralPtr& peripheral) override;
    void cancelConnection(const BlePeripheralPtr& peripheral) override;
    void discoverServices(const BlePeripheralPtr& peripheral) override;
    void discoverCharacteristics(const BlePeripheralPtr& peripheral,
                                 const BleServicePtr& service) override;
    void setNotifyValue(bool enabled, const BlePeripheralPtr& peripheral,
                        const BleCharacteristicPtr& characteristic) override;
    void readValue(const BlePeripheralPtr& peripheral,
                   const BleCharacteristicPtr& characteristic) override;
    void writeValue(const Bytes& value, const BlePeripheralPtr& peripheral,
                    const BleCharacteristicPtr& characteristic, bool withResponse) override;

  private:
    using Reply = std::function<void(const Glib::VariantContainerBase& reply,
                                     const std::optional<std::string>& error)>;

    void onBus(const Glib::RefPtr<Gio::AsyncResult>& result);
    void onBluezAppeared();
    void onBluezVanished();
    void onSignal(const Glib::ustring& path, const Glib::ustring& interface,
                  const Glib::ustring& member, const Glib::VariantContainerBase& parameters);
    void onPropertiesChanged(const std::string& path, const std::string& interface,
                             GVariant* changed);
    void updateState();
    void lostDevice(const std::string& path);
    // Runs fn on the main loop after the current call, as the delegate expects answers later.
    void later(std::function<void()> fn);
    void call(const std::string& path, const char* interface, const char* method,
              const Glib::VariantContainerBase& parameters, Reply reply);

    BlePeripheralPtr peripheralAt(const std::string& path);
    BleServicePtr serviceAt(const std::string& path);
    BleCharacteristicPtr characteristicAt(const std::string& path);
    void deliverServices(const BlePeripheralPtr& peripheral);

    BleCentralDelegate* delegate_ = nullptr;
    BleCentralState state_ = BleCentralState::Unknown;
    bool stateKnown_ = false;
    bool reported_ = false;
    Glib::RefPtr<Gio::DBus::Connection> bus_;
    guint watch_ = 0;
    guint subscription_ = 0;
    uint64_t generation_ = 0;  // bumped whenever org.bluez goes away; stale answers are dropped
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

    BluezObjectCache cache_;
    std::map<std::string, BlePeripheralPtr> peripherals_;
    std::map<std::string, BleServicePtr> services_;
    std::map<std::string, BleCharacteristicPtr> characteristics_;
    std::set<std::string> connecting_;        // device paths with a Connect under way
    std::set<std::string> connected_;         // device paths this program has connected
    std::set<std::string> awaitingServices_;  // device paths waiting for ServicesResolved
    std::set<std::string> notifying_;         // characteristic paths this program subscribed to
    // Reads under way, with the Value changes BlueZ announced meanwhile, held back: BlueZ also
    // announces the value it read as a Value change, and that echo is no notification. When
    // the answer comes, one held value equal to it is the echo; the rest are delivered.
    std::map<std::string, std::vector<Bytes>> reading_;
    // A read answered before its echo came: the next Value change, if equal, is that echo.
    // Forgotten at the next write, after which values are answers to it.
    std::map<std::string, Bytes> echo_;
    void deliverValue(const std::string& path, const Bytes& bytes);
};

}  // namespace mivora

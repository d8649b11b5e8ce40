/*
 * Acts as a BLE central over BlueZ on the system D-Bus. start() connects to the bus
 * asynchronously, subscribes to every signal BlueZ sends and watches its bus name; each time BlueZ
 * appears, all managed objects are loaded into cache_, whose adapters, devices, services and
 * characteristics decide the reported state and back the peripheral, service and characteristic
 * objects handed to the delegate. Method calls go through call(), and its replies, like every
 * deferred delegate call, are dropped once alive_ has expired; BlueZ vanishing bumps generation_
 * so replies from before are ignored. Notified values are merged with reads under way and filtered
 * for echoes of a read's answer.
 */
#include "platform/linux/BluezCentral.h"

#include <gio/gio.h>
#include <giomm/dbuswatchname.h>
#include <giomm/init.h>
#include <glibmm/main.h>

#include <algorithm>

#include "core/Log.h"

namespace mivora {

namespace {

constexpr const char* kBluez = "org.bluez";
constexpr const char* kObjectManager = "org.freedesktop.DBus.ObjectManager";
constexpr const char* kProperties = "org.freedesktop.DBus.Properties";

std::string errorText(const Glib::Error& error) {
    return error.what();
}

// An empty tuple, the parameters of a method that takes no arguments.
Glib::VariantContainerBase noArguments() {
    return Glib::VariantContainerBase(g_variant_new_tuple(nullptr, 0));
}

// A single a{sv} argument with no entries, for methods such as ReadValue that take an options
// dictionary; g_variant_new ends the builder.
Glib::VariantContainerBase emptyOptions() {
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    return Glib::VariantContainerBase(g_variant_new("(a{sv})", &options));
}

// The first value of a method's answer, none when a peer answered with nothing; owned by the
// caller.
GVariant* firstOf(const Glib::VariantContainerBase& reply) {
    // A failed call hands on an empty container, so a null tuple is expected here, not only a
    // childless one.
    GVariant* tuple = const_cast<GVariant*>(reply.gobj());
    if (!tuple || !g_variant_is_container(tuple) || g_variant_n_children(tuple) == 0)
        return nullptr;
    return g_variant_get_child_value(tuple, 0);
}

// Only an ay value gives bytes; any other type gives an empty vector, the same as an empty value.
std::vector<uint8_t> bytesOf(GVariant* value) {
    if (!g_variant_is_of_type(value, G_VARIANT_TYPE_BYTESTRING)) return {};
    gsize size = 0;
    const auto* data =
        static_cast<const uint8_t*>(g_variant_get_fixed_array(value, &size, sizeof(uint8_t)));
    return data ? std::vector<uint8_t>(data, data + size) : std::vector<uint8_t>{};
}

}  // namespace

BluezCentral::BluezCentral() = default;

BluezCentral::~BluezCentral() {
    // Ends the name watch and the signal subscription, whose callbacks capture this; method
    // replies are held off by alive_ instead.
    if (watch_) Gio::DBus::unwatch_name(watch_);
    if (bus_ && subscription_) bus_->signal_unsubscribe(subscription_);
}

void BluezCentral::start() {
    // Needed before any giomm use; the connection comes later on the main loop, and onBus is
    // skipped if this object is gone by then.
    Gio::init();
    std::weak_ptr<bool> alive = alive_;
    Gio::DBus::Connection::get(Gio::DBus::BUS_TYPE_SYSTEM,
                               [this, alive](const Glib::RefPtr<Gio::AsyncResult>& result) {
                                   if (!alive.expired()) onBus(result);
                               });
}

void BluezCentral::onBus(const Glib::RefPtr<Gio::AsyncResult>& result) {
    try {
        bus_ = Gio::DBus::Connection::get_finish(result);
    } catch (const Glib::Error& error) {
        HXLog("No system D-Bus: {}", errorText(error));
        // Without a bus the state stays Unknown; updateState still reports it because nothing was
        // reported yet.
        stateKnown_ = false;
        updateState();
        return;
    }
    // One subscription for every signal whose sender is org.bluez, on any path, interface and
    // member; onSignal picks the ones it uses.
    subscription_ = bus_->signal_subscribe(
        [this](const Glib::RefPtr<Gio::DBus::Connection>&, const Glib::ustring&,
               const Glib::ustring& path, const Glib::ustring& interface,
               const Glib::ustring& member, const Glib::VariantContainerBase& parameters) {
            onSignal(path, interface, member, parameters);
        },
        kBluez);
    // The appeared callback also runs soon after watching starts when BlueZ already owns its name,
    // which triggers the first object load.
    watch_ = Gio::DBus::watch_name(
        bus_, kBluez,
        [this](const Glib::RefPtr<Gio::DBus::Connection>&, Glib::ustring, const Glib::ustring&) {
            onBluezAppeared();
        },
        [this](const Glib::RefPtr<Gio::DBus::Connection>&, Glib::ustring) { onBluezVanished(); });
}

void BluezCentral::onBluezAppeared() {
    // Captured so a reply that arrives after BlueZ vanished, and perhaps came back, does not fill
    // the fresh cache with old objects.
    const uint64_t generation = generation_;
    call("/", kObjectManager, "GetManagedObjects", noArguments(),
         [this, generation](const Glib::VariantContainerBase& reply,
                            const std::optional<std::string>& error) {
             if (generation != generation_) return;
             if (error) {
                 HXLog("BlueZ objects could not be read: {}", *error);
             } else {
                 if (GVariant* objects = firstOf(reply)) {
                     cache_.addManagedObjects(objects);
                     g_variant_unref(objects);
                 }
             }
             // The state counts as known even after an error; with no adapter in the cache it is
             // then Unsupported.
             stateKnown_ = true;
             updateState();
         });
}

void BluezCentral::onBluezVanished() {
    // Bumping the generation makes the pending GetManagedObjects and Connect replies return
    // unheard.
    ++generation_;
    // A copy, because lostDevice erases from connected_ while the loop walks it; each connected
    // peripheral gets didDisconnect before the cache is emptied.
    const std::set<std::string> connected = connected_;
    for (const std::string& path : connected) lostDevice(path);
    cache_.clear();
    connecting_.clear();
    awaitingServices_.clear();
    notifying_.clear();
    // With reading_ empty, the replies of reads under way find no entry and return without a
    // delegate call.
    reading_.clear();
    echo_.clear();
    stateKnown_ = false;
    updateState();
}

// Unknown until the objects were read; then Unsupported with no adapter, PoweredOn when any
// adapter's mapped flag is true, else PoweredOff. Example: two adapters, one powered, give
// PoweredOn.
void BluezCentral::updateState() {
    BleCentralState next = BleCentralState::Unknown;
    if (stateKnown_) {
        if (cache_.adapters.empty()) {
            next = BleCentralState::Unsupported;
        } else {
            const bool powered = std::any_of(cache_.adapters.begin(), cache_.adapters.end(),
                                             [](const auto& a) { return a.second; });
            next = powered ? BleCentralState::PoweredOn : BleCentralState::PoweredOff;
        }
    }
    // The first call always reports, even Unknown; later calls report only a change.
    const bool first = !reported_;
    if (!first && next == state_) return;
    reported_ = true;
    state_ = next;
    if (delegate_) delegate_->centralDidUpdateState(state_);
}

void BluezCentral::onSignal(const Glib::ustring& path, const Glib::ustring& interface,
                            const Glib::ustring& member,
                            const Glib::VariantContainerBase& parameters) {
    GVariant* params = const_cast<GVariant*>(parameters.gobj());
    // Compared as bytes: Glib::ustring's own comparison collates, once per signal each.
    const std::string& iface = interface.raw();
    const std::string& name = member.raw();
    // Each branch checks the parameter type first, so a signal of another shape is ignored rather
    // than read with the wrong format.
    if (iface == kObjectManager && name == "InterfacesAdded" &&
        g_variant_is_of_type(params, G_VARIANT_TYPE("(oa{sa{sv}})"))) {
        const char* object = nullptr;
        GVariant* interfaces = nullptr;
        // &o borrows the object path from params; @ takes a new reference to the interface map,
        // released after use.
        g_variant_get(params, "(&o@a{sa{sv}})", &object, &interfaces);
        cache_.addInterfaces(object, interfaces);
        g_variant_unref(interfaces);
        updateState();
    } else if (iface == kObjectManager && name == "InterfacesRemoved" &&
               g_variant_is_of_type(params, G_VARIANT_TYPE("(oas)"))) {
        const char* object = nullptr;
        GVariant* interfaces = nullptr;
        g_variant_get(params, "(&o@as)", &object, &interfaces);
        // Checked before and after, so only a removal that takes the device out of the cache
        // counts as losing it.
        const bool wasDevice = cache_.devices.count(object) != 0;
        cache_.removeInterfaces(object, interfaces);
        g_variant_unref(interfaces);
        if (wasDevice && !cache_.devices.count(object)) lostDevice(object);
        updateState();
    } else if (iface == kProperties && name == "PropertiesChanged" &&
               g_variant_is_of_type(params, G_VARIANT_TYPE("(sa{sv}as)"))) {
        const char* changedInterface = nullptr;
        GVariant* changed = nullptr;
        // The list of invalidated property names is skipped by passing nullptr for it.
        g_variant_get(params, "(&s@a{sv}@as)", &changedInterface, &changed, nullptr);
        onPropertiesChanged(path, changedInterface, changed);
        g_variant_unref(changed);
    }
}

void BluezCentral::onPropertiesChanged(const std::string& path, const std::string& interface,
                                       GVariant* changed) {
    // Read before the update so a Connected change from true to false can be seen; the count check
    // keeps operator[] from inserting.
    const bool wasConnected = cache_.devices.count(path) && cache_.devices[path].connected;
    cache_.updateProperties(path, interface, changed);

    if (interface == BluezObjectCache::kAdapter) {
        updateState();
    } else if (interface == BluezObjectCache::kDevice) {
        const BluezObjectCache::Device& device = cache_.devices[path];
        if (wasConnected && !device.connected) {
            lostDevice(path);
        } else if (device.servicesResolved && awaitingServices_.erase(path)) {
            if (auto p = peripherals_.count(path) ? peripherals_[path] : nullptr)
                deliverServices(p);
        }
    } else if (interface == BluezObjectCache::kCharacteristic && notifying_.count(path)) {
        // Only characteristics this central asked to notify pass; a change that carries no
        // byte-string Value is ignored.
        GVariant* value = g_variant_lookup_value(changed, "Value", G_VARIANT_TYPE_BYTESTRING);
        if (!value) return;
        const Bytes bytes = bytesOf(value);
        g_variant_unref(value);
        // While a read is under way, values are held and delivered by the read's reply, before its
        // answer, so they keep their order.
        if (auto reading = reading_.find(path); reading != reading_.end()) {
            reading->second.push_back(bytes);
            return;
        }
        // BlueZ can also announce a read's answer as a Value change; the first value after a read
        // is dropped when it equals the answer, and any first value ends the wait. Example: read
        // answered {1,2}, then {1,2} is dropped and a later {3} is delivered.
        if (auto echo = echo_.find(path); echo != echo_.end()) {
            const bool isEcho = echo->second == bytes;
            echo_.erase(echo);
            if (isEcho) return;
        }
        deliverValue(path, bytes);
    }
}

// Finds the peripheral through the characteristic's service; a value whose service or peripheral
// object is unknown is dropped.
void BluezCentral::deliverValue(const std::string& path, const Bytes& bytes) {
    const auto c = characteristicAt(path);
    if (!c || !delegate_) return;
    const auto service = cache_.services.find(cache_.characteristics[path].service);
    if (service == cache_.services.end()) return;
    const auto p = peripherals_.find(service->second.device);
    if (p != peripherals_.end()) delegate_->didUpdateValue(p->second, c, bytes, std::nullopt);
}

void BluezCentral::lostDevice(const std::string& path) {
    // The trailing slash keeps a device's prefix from matching another device whose path merely
    // starts with the same text.
    for (auto it = echo_.begin(); it != echo_.end();)
        it = it->first.rfind(path + "/", 0) == 0 ? echo_.erase(it) : std::next(it);
    connecting_.erase(path);
    awaitingServices_.erase(path);
    for (auto it = notifying_.begin(); it != notifying_.end();)
        it = it->rfind(path + "/", 0) == 0 ? notifying_.erase(it) : std::next(it);
    // didDisconnect only for a device that connected through this central, and only once, since
    // erase reports whether it was there.
    if (!connected_.erase(path)) return;
    auto p = peripherals_.find(path);
    if (delegate_ && p != peripherals_.end()) delegate_->didDisconnect(p->second, std::nullopt);
}

// Runs fn from the main loop's idle handler, so the delegate is never called inside the caller's
// own call; dropped if this object is gone by then.
void BluezCentral::later(std::function<void()> fn) {
    std::weak_ptr<bool> alive = alive_;
    Glib::signal_idle().connect_once([alive, fn = std::move(fn)] {
        if (!alive.expired()) fn();
    });
}

void BluezCentral::call(const std::string& path, const char* interface, const char* method,
                        const Glib::VariantContainerBase& parameters, Reply reply) {
    // Without a bus the reply still comes, later and as an error, so callers need only one path.
    if (!bus_) {
        later([reply] { reply(Glib::VariantContainerBase(), std::string("no system D-Bus")); });
        return;
    }
    std::weak_ptr<bool> alive = alive_;
    // The callback holds the connection, so call_finish still works even if bus_ has been
    // replaced.
    auto bus = bus_;
    bus_->call(
        path, interface, method, parameters,
        [alive, bus, reply](const Glib::RefPtr<Gio::AsyncResult>& result) {
            if (alive.expired()) return;
            try {
                const Glib::VariantContainerBase answer = bus->call_finish(result);
                reply(answer, std::nullopt);
            } catch (const Glib::Error& error) {
                // A failed call passes an empty container, which firstOf turns into no value.
                reply(Glib::VariantContainerBase(), errorText(error));
            }
        },
        kBluez);
}

// Keeps one peripheral object per device path, so the delegate always sees the same pointer;
// address and name are refreshed from the cache on each lookup, and a path the cache does not hold
// gives null.
BlePeripheralPtr BluezCentral::peripheralAt(const std::string& path) {
    auto device = cache_.devices.find(path);
    if (device == cache_.devices.end()) return nullptr;
    BlePeripheralPtr& p = peripherals_[path];
    if (!p) {
        p = std::make_shared<BlePeripheral>();
        p->handle = path;
    }
    p->identifier = device->second.address;
    p->name = device->second.name;
    return p;
}

BleServicePtr BluezCentral::serviceAt(const std::string& path) {
    auto service = cache_.services.find(path);
    if (service == cache_.services.end()) return nullptr;
    BleServicePtr& s = services_[path];
    // Made once per path; unlike peripherals and characteristics, its uuid is not refreshed later.
    if (!s) s = std::make_shared<BleService>(BleService{service->second.uuid, {}, path});
    return s;
}

BleCharacteristicPtr BluezCentral::characteristicAt(const std::string& path) {
    auto c = cache_.characteristics.find(path);
    if (c == cache_.characteristics.end()) return nullptr;
    BleCharacteristicPtr& out = characteristics_[path];
    if (!out) out = std::make_shared<BleCharacteristic>();
    out->uuid = c->second.uuid;
    out->properties = c->second.properties;
    out->handle = path;
    return out;
}

std::vector<BlePeripheralPtr> BluezCentral::retrieveConnectedPeripherals(
    const std::vector<std::string>& serviceUuids) {
    std::vector<BlePeripheralPtr> out;
    // A device counts when it is connected and any requested uuid is among its advertised uuids or
    // those of its cached services; an empty request list returns nothing.
    for (const auto& [path, device] : cache_.devices) {
        if (!device.connected) continue;
        std::set<std::string> offered(device.uuids.begin(), device.uuids.end());
        for (const auto& [servicePath, service] : cache_.services)
            if (service.device == path) offered.insert(service.uuid);
        const bool wanted = std::any_of(serviceUuids.begin(), serviceUuids.end(),
                                        [&](const std::string& u) { return offered.count(u); });
        if (wanted) out.push_back(peripheralAt(path));
    }
    return out;
}

void BluezCentral::connect(const BlePeripheralPtr& peripheral) {
    const std::string path = peripheral->handle;
    // A connect already under way absorbs this one, so the delegate hears once.
    if (connecting_.count(path)) return;
    connecting_.insert(path);
    const uint64_t generation = generation_;
    call(path, BluezObjectCache::kDevice, "Connect", noArguments(),
         [this, path, peripheral, generation](const Glib::VariantContainerBase&,
                                              const std::optional<std::string>& error) {
             // The reply is dropped if BlueZ vanished since, or if cancelConnection took the path
             // out of connecting_ meanwhile.
             if (generation != generation_ || !connecting_.erase(path)) return;
             // AlreadyConnected counts as success, found by searching the error text for BlueZ's
             // error name.
             const bool already =
                 error && error->find("org.bluez.Error.AlreadyConnected") != std::string::npos;
             if (error && !already) {
                 if (delegate_) delegate_->didFailToConnect(peripheral, error);
                 return;
             }
             // Only here does a device enter connected_, which lostDevice needs before it reports
             // a disconnect.
             connected_.insert(path);
             if (delegate_) delegate_->didConnect(peripheral);
         });
}

// Forgets the device's pending and connected state and asks BlueZ to stop each of its
// notifications; the delegate hears nothing.
void BluezCentral::cancelConnection(const BlePeripheralPtr& peripheral) {
    const std::string path = peripheral->handle;
    connecting_.erase(path);
    connected_.erase(path);
    awaitingServices_.erase(path);
    for (auto it = notifying_.begin(); it != notifying_.end();) {
        if (it->rfind(path + "/", 0) != 0) {
            ++it;
            continue;
        }
        // The reply is ignored and the entry goes at once.
        call(*it, BluezObjectCache::kCharacteristic, "StopNotify", noArguments(),
             [](const Glib::VariantContainerBase&, const std::optional<std::string>&) {});
        it = notifying_.erase(it);
    }
}

void BluezCentral::discoverServices(const BlePeripheralPtr& peripheral) {
    const std::string path = peripheral->handle;
    auto device = cache_.devices.find(path);
    // An unknown device still gets an answer, deferred, with an error text.
    if (device == cache_.devices.end()) {
        later([this, peripheral] {
            if (delegate_)
                delegate_->didDiscoverServices(peripheral, std::string("unknown device"));
        });
        return;
    }
    // Until BlueZ sets ServicesResolved the request waits in awaitingServices_;
    // onPropertiesChanged answers it.
    if (!device->second.servicesResolved) {
        awaitingServices_.insert(path);  // answered when BlueZ has resolved them
        return;
    }
    later([this, peripheral] { deliverServices(peripheral); });
}

void BluezCentral::deliverServices(const BlePeripheralPtr& peripheral) {
    // Rebuilt from the cache on each call, so services gone from the cache drop out.
    peripheral->services.clear();
    for (const auto& [path, service] : cache_.services)  // paths sort by attribute handle
        if (service.device == peripheral->handle) peripheral->services.push_back(serviceAt(path));
    if (delegate_) delegate_->didDiscoverServices(peripheral, std::nullopt);
}

void BluezCentral::discoverCharacteristics(const BlePeripheralPtr& peripheral,
                                           const BleServicePtr& service) {
    // Answered from the cache with no D-Bus call, deferred to the idle handler, and always without
    // an error.
    later([this, peripheral, service] {
        service->characteristics.clear();
        for (const auto& [path, c] : cache_.characteristics)
            if (c.service == service->handle)
                service->characteristics.push_back(characteristicAt(path));
        if (delegate_) delegate_->didDiscoverCharacteristics(peripheral, service, std::nullopt);
    });
}

void BluezCentral::setNotifyValue(bool enabled, const BlePeripheralPtr& peripheral,
                                  const BleCharacteristicPtr& characteristic) {
    const std::string path = characteristic->handle;
    // notifying_ changes before BlueZ answers, so values are passed on or dropped from now on
    // whatever the reply; only the reply's outcome reaches the delegate.
    if (enabled)
        notifying_.insert(path);
    else
        notifying_.erase(path);
    call(path, BluezObjectCache::kCharacteristic, enabled ? "StartNotify" : "StopNotify",
         noArguments(),
         [this, peripheral, characteristic](const Glib::VariantContainerBase&,
                                            const std::optional<std::string>& error) {
             if (delegate_)
                 delegate_->didUpdateNotificationState(peripheral, characteristic, error);
         });
}

void BluezCentral::readValue(const BlePeripheralPtr& peripheral,
                             const BleCharacteristicPtr& characteristic) {
    const std::string path = characteristic->handle;
    if (reading_.count(path)) return;  // the answer under way serves this read too
    // An empty list marks the read as under way; notifications collect in it until the reply.
    reading_[path];
    call(path, BluezObjectCache::kCharacteristic, "ReadValue", emptyOptions(),
         [this, path, peripheral, characteristic](const Glib::VariantContainerBase& reply,
                                                  const std::optional<std::string>& error) {
             // Gone only when BlueZ vanished meanwhile, and then the reply is dropped.
             auto reading = reading_.find(path);
             if (reading == reading_.end()) return;
             std::vector<Bytes> announced = std::move(reading->second);
             reading_.erase(reading);
             Bytes bytes;
             if (!error) {
                 GVariant* value = firstOf(reply);
                 if (value) {
                     bytes = bytesOf(value);
                     g_variant_unref(value);
                 }
                 // A held value equal to the answer is the answer's own announcement and is
                 // dropped; otherwise that announcement is still to come, so echo_ waits for it.
                 // Example: held {5}, answer {5}: nothing held is delivered, only the answer.
                 if (auto echo = std::find(announced.begin(), announced.end(), bytes);
                     echo != announced.end())
                     announced.erase(echo);
                 else
                     echo_[path] = bytes;
             }
             // What the peripheral notified meanwhile, in order, then the read's own answer.
             for (const Bytes& held : announced) deliverValue(path, held);
             if (!delegate_) return;
             if (error)
                 delegate_->didReadValue(peripheral, characteristic, {}, error);
             else
                 delegate_->didReadValue(peripheral, characteristic, bytes, std::nullopt);
         });
}

void BluezCentral::writeValue(const Bytes& value, const BlePeripheralPtr& peripheral,
                              const BleCharacteristicPtr& characteristic, bool withResponse) {
    // The type option chooses BlueZ's write kind: request for a write with response, command for
    // one without.
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&options, "{sv}", "type",
                          g_variant_new_string(withResponse ? "request" : "command"));
    GVariant* bytes =
        g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, value.data(), value.size(), sizeof(uint8_t));
    const Glib::VariantContainerBase parameters(g_variant_new("(@aya{sv})", bytes, &options));
    // From here on values are answers to this write, not echoes of an earlier read.
    for (auto it = echo_.begin(); it != echo_.end();)
        it = it->first.rfind(peripheral->handle + "/", 0) == 0 ? echo_.erase(it) : std::next(it);
    call(characteristic->handle, BluezObjectCache::kCharacteristic, "WriteValue", parameters,
         [this, peripheral, characteristic, withResponse](const Glib::VariantContainerBase&,
                                                          const std::optional<std::string>& error) {
             // A write without response reports to the delegate only when it fails.
             if (delegate_ && (withResponse || error))
                 delegate_->didWriteValue(peripheral, characteristic, error);
         });
}

}  // namespace mivora

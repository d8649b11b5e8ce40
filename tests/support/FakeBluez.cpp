/*
 * Implements a fake BlueZ service on a D-Bus connection for tests. The constructor connects to the
 * given bus address and registers one object per adapter, device, service and characteristic path,
 * using interfaces parsed from kXml. It then requests the org.bluez name, retrying while another
 * connection owns it. Every method call lands in methodCall. That function logs the call and
 * answers GetManagedObjects through managedObjects and interfacesOf, ReadValue from values, and
 * WriteValue by recording it; it can also hold Connect. notify, setConnected and setPowered change
 * state and announce it through changed. Failures go into error_ rather than being thrown.
 */
#include "support/FakeBluez.h"

#include <chrono>

#include "support/Wait.h"

namespace mivora::test {

namespace {

// Introspection data for all registered objects. Only GetManagedObjects, ReadValue and WriteValue
// declare arguments, so the other methods take and return nothing.
constexpr const char* kXml = R"(
<node>
  <interface name="org.freedesktop.DBus.ObjectManager">
    <method name="GetManagedObjects"><arg type="a{oa{sa{sv}}}" direction="out"/></method>
  </interface>
  <interface name="org.bluez.Adapter1"/>
  <interface name="org.bluez.Device1">
    <method name="Connect"/>
    <method name="Disconnect"/>
  </interface>
  <interface name="org.bluez.GattService1"/>
  <interface name="org.bluez.GattCharacteristic1">
    <method name="ReadValue">
      <arg type="a{sv}" direction="in"/><arg type="ay" direction="out"/>
    </method>
    <method name="WriteValue"><arg type="ay" direction="in"/><arg type="a{sv}" direction="in"/></method>
    <method name="StartNotify"/>
    <method name="StopNotify"/>
  </interface>
</node>)";

// Wraps bytes as an ay variant. The new variant is floating, so the builder or call it is handed
// to takes ownership.
GVariant* bytes(const std::vector<uint8_t>& value) {
    return g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, value.data(), value.size(), 1);
}

// Copies the list into contiguous storage because g_variant_new_strv needs a pointer and a count.
GVariant* strv(std::initializer_list<const char*> items) {
    std::vector<const char*> list(items);
    return g_variant_new_strv(list.data(), static_cast<gssize>(list.size()));
}

// Describes one characteristic of the first device. The second device reuses the same entries
// under its own path.
struct Characteristic {
    const char* path;
    const char* uuid;
    std::initializer_list<const char*> flags;
};

const Characteristic kCharacteristics[] = {
    {FakeBluez::kNotify, "0000b03e-0000-1000-8000-00805f9b34fb", {"read", "notify"}},
    {FakeBluez::kCommand, "0783fff1-8535-b5a0-7140-a304d2495cb8", {"write-without-response"}},
    {FakeBluez::kOtaWrite, "02f00000-0000-0000-0000-00000000ff01", {"write"}},
    {FakeBluez::kOtaRead, "02f00000-0000-0000-0000-00000000ff02", {"notify"}},
};

// The second device's path for one of the first device's.
std::string onSecond(const std::string& firstPath) {
    // Swaps the kDevice prefix for kSecondDevice, so kService becomes kSecondDevice +
    // "/service000a". Callers pass only paths that start with kDevice.
    return FakeBluez::kSecondDevice + firstPath.substr(std::string(FakeBluez::kDevice).size());
}

}  // namespace

FakeBluez::FakeBluez(const std::string& address, bool secondDevice) : secondDevice_(secondDevice) {
    GError* error = nullptr;
    // Connects as an authenticated client of a message bus, so the connection gets a unique name
    // and can own well-known names.
    bus_ = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (!bus_) {
        error_ = error->message;
        g_error_free(error);
        return;
    }
    // The node info must exist before registerObject, which looks interfaces up in it.
    info_ = g_dbus_node_info_new_for_xml(kXml, nullptr);
    registerObject("/", "org.freedesktop.DBus.ObjectManager");
    registerObject(kAdapter, "org.bluez.Adapter1");
    registerObject(kDevice, "org.bluez.Device1");
    registerObject(kService, "org.bluez.GattService1");
    // All four characteristics are registered for the first device; the second device gets every
    // one except kCommand.
    for (const auto& c : kCharacteristics) registerObject(c.path, "org.bluez.GattCharacteristic1");
    if (secondDevice_) {
        registerObject(kSecondDevice, "org.bluez.Device1");
        registerObject(onSecond(kService).c_str(), "org.bluez.GattService1");
        for (const auto& c : kCharacteristics)
            if (c.path != std::string(kCommand))
                registerObject(onSecond(c.path).c_str(), "org.bluez.GattCharacteristic1");
    }

    // Tests run side by side on one private bus: wait while another test's fake holds the name.
    const auto limit = std::chrono::milliseconds(kWorkLimit);
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        // Asks for org.bluez. A reply code of 1 returns at once. Any other code sleeps 50 ms and
        // asks again until kWorkLimit milliseconds have passed, and then error_ records that the
        // name is taken.
        GVariant* reply = g_dbus_connection_call_sync(
            bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "RequestName", g_variant_new("(su)", "org.bluez", 4u), G_VARIANT_TYPE("(u)"),
            G_DBUS_CALL_FLAGS_NONE, static_cast<gint>(limit.count()), nullptr, &error);
        // A failed call ends the attempt with its error. A refusal does not; it comes back as a
        // reply code.
        if (!reply) {
            error_ = error->message;
            g_error_free(error);
            return;
        }
        guint32 result = 0;
        g_variant_get(reply, "(u)", &result);
        g_variant_unref(reply);
        if (result == 1) return;
        g_usleep(50 * 1000);
    }
    error_ = "org.bluez is owned by someone else";
}

FakeBluez::~FakeBluez() {
    // Every held Connect is answered with org.bluez.Error.Failed before the objects are
    // unregistered, so no invocation is left unanswered.
    for (GDBusMethodInvocation* held : heldConnects_)
        g_dbus_method_invocation_return_dbus_error(held, "org.bluez.Error.Failed", "gone");
    for (guint id : registrations_) g_dbus_connection_unregister_object(bus_, id);
    if (info_) g_dbus_node_info_unref(info_);
    if (bus_) {
        g_dbus_connection_close_sync(bus_, nullptr, nullptr);
        g_object_unref(bus_);
    }
}

void FakeBluez::registerObject(const char* path, const char* interface) {
    // One static vtable serves every object, with this FakeBluez as user data, so all paths route
    // into methodCall.
    static const GDBusInterfaceVTable vtable{&FakeBluez::onMethodCall, nullptr, nullptr, {}};
    GError* error = nullptr;
    const guint id = g_dbus_connection_register_object(
        bus_, path, g_dbus_node_info_lookup_interface(info_, interface), &vtable, this, nullptr,
        &error);
    // A failed registration is recorded in error_ and skipped, and construction carries on with
    // the next object.
    if (id == 0) {
        error_ = error->message;
        g_error_free(error);
        return;
    }
    registrations_.push_back(id);
}

void FakeBluez::onMethodCall(GDBusConnection*, const gchar*, const gchar* path, const gchar*,
                             const gchar* method, GVariant* parameters,
                             GDBusMethodInvocation* invocation, gpointer self) {
    static_cast<FakeBluez*>(self)->methodCall(path, method, parameters, invocation);
}

void FakeBluez::methodCall(const std::string& path, const std::string& method, GVariant* parameters,
                           GDBusMethodInvocation* invocation) {
    // Each call is logged as "Method path", including Connect calls that are then held.
    calls.push_back(method + " " + path);
    if (method == "GetManagedObjects") {
        GVariant* objects = managedObjects();
        g_dbus_method_invocation_return_value(invocation, g_variant_new_tuple(&objects, 1));
    } else if (method == "ReadValue") {
        // values[path] inserts an empty entry for a characteristic never set, so reading it
        // answers zero bytes.
        const Bytes held = values[path];
        const ReadEcho echo = readEcho;
        // BeforeReply emits the Value change before the method reply. AfterReply flushes the reply
        // out first, so the signal follows it on the connection.
        if (echo == ReadEcho::BeforeReply)
            changed(path.c_str(), "org.bluez.GattCharacteristic1", "Value", bytes(held));
        GVariant* value = bytes(held);
        g_dbus_method_invocation_return_value(invocation, g_variant_new_tuple(&value, 1));
        if (echo == ReadEcho::AfterReply) {
            g_dbus_connection_flush_sync(bus_, nullptr, nullptr);
            changed(path.c_str(), "org.bluez.GattCharacteristic1", "Value", bytes(held));
        }
    } else if (method == "WriteValue") {
        GVariant* value = nullptr;
        GVariant* options = nullptr;
        g_variant_get(parameters, "(@ay@a{sv})", &value, &options);
        gsize size = 0;
        const auto* data = static_cast<const uint8_t*>(g_variant_get_fixed_array(value, &size, 1));
        const char* type = "request";
        // type stays "request" when options has no type entry. The looked-up string points into
        // options, so it is copied into writes before options is unreferenced.
        g_variant_lookup(options, "type", "&s", &type);
        writes.push_back({path, Bytes(data, data + size), type});
        g_variant_unref(value);
        g_variant_unref(options);
        g_dbus_method_invocation_return_value(invocation, nullptr);
    } else if (method == "Connect" && holdConnect) {
        heldConnects_.push_back(invocation);
    } else {  // Connect, Disconnect, StartNotify, StopNotify
        g_dbus_method_invocation_return_value(invocation, nullptr);
    }
}

// Builds a single object's map of one interface name to its properties. It picks the kind of
// object by matching the path against the constants, and maps paths under kSecondDevice back to
// the first device's.
GVariant* FakeBluez::interfacesOf(const std::string& path) const {
    GVariantBuilder interfaces, props;
    g_variant_builder_init(&interfaces, G_VARIANT_TYPE("a{sa{sv}}"));
    g_variant_builder_init(&props, G_VARIANT_TYPE_VARDICT);
    const char* name = nullptr;
    if (path.rfind(kSecondDevice, 0) == 0) {
        // For example, kSecondDevice + "/service000a" maps to kService, and kSecondDevice itself
        // maps to kDevice.
        const std::string first = kDevice + path.substr(std::string(kSecondDevice).size());
        if (first == kDevice) {
            name = "org.bluez.Device1";
            g_variant_builder_add(&props, "{sv}", "Address",
                                  g_variant_new_string("FF:EE:DD:CC:BB:AA"));
            g_variant_builder_add(&props, "{sv}", "Alias", g_variant_new_string("Mivora Receiver"));
            g_variant_builder_add(&props, "{sv}", "Adapter", g_variant_new_object_path(kAdapter));
            // The second device always reports itself connected with services resolved;
            // setConnected does not affect it.
            g_variant_builder_add(&props, "{sv}", "Connected", g_variant_new_boolean(TRUE));
            g_variant_builder_add(&props, "{sv}", "ServicesResolved", g_variant_new_boolean(TRUE));
            g_variant_builder_add(&props, "{sv}", "UUIDs",
                                  strv({"0000fff0-0000-1000-8000-00805f9b34fb"}));
        } else if (first == kService) {
            name = "org.bluez.GattService1";
            g_variant_builder_add(&props, "{sv}", "UUID",
                                  g_variant_new_string("0000fff0-0000-1000-8000-00805f9b34fb"));
            g_variant_builder_add(&props, "{sv}", "Device",
                                  g_variant_new_object_path(kSecondDevice));
            g_variant_builder_add(&props, "{sv}", "Primary", g_variant_new_boolean(TRUE));
        } else {
            // kCommand would match here as well, but the second device never registers or lists
            // that path.
            for (const auto& c : kCharacteristics) {
                if (first != c.path) continue;
                name = "org.bluez.GattCharacteristic1";
                g_variant_builder_add(&props, "{sv}", "UUID", g_variant_new_string(c.uuid));
                g_variant_builder_add(&props, "{sv}", "Service",
                                      g_variant_new_object_path(onSecond(kService).c_str()));
                std::vector<const char*> flags(c.flags);
                g_variant_builder_add(
                    &props, "{sv}", "Flags",
                    g_variant_new_strv(flags.data(), static_cast<gssize>(flags.size())));
                // Characteristics are announced with an empty Value; ReadValue answers from values
                // instead.
                g_variant_builder_add(&props, "{sv}", "Value", bytes({}));
            }
        }
    } else if (path == kAdapter) {
        name = "org.bluez.Adapter1";
        // Powered follows setPowered, so a fresh GetManagedObjects reflects the last change.
        g_variant_builder_add(&props, "{sv}", "Powered", g_variant_new_boolean(powered_));
    } else if (path == kDevice) {
        name = "org.bluez.Device1";
        g_variant_builder_add(&props, "{sv}", "Address", g_variant_new_string("AA:BB:CC:DD:EE:FF"));
        g_variant_builder_add(&props, "{sv}", "Alias", g_variant_new_string("Mivora"));
        g_variant_builder_add(&props, "{sv}", "Adapter", g_variant_new_object_path(kAdapter));
        // Connected and ServicesResolved both follow connected_.
        g_variant_builder_add(&props, "{sv}", "Connected", g_variant_new_boolean(connected_));
        g_variant_builder_add(&props, "{sv}", "ServicesResolved",
                              g_variant_new_boolean(connected_));
        g_variant_builder_add(
            &props, "{sv}", "UUIDs",
            strv({"00001800-0000-1000-8000-00805f9b34fb", "0000b03f-0000-1000-8000-00805f9b34fb"}));
    } else if (path == kService) {
        name = "org.bluez.GattService1";
        g_variant_builder_add(&props, "{sv}", "UUID",
                              g_variant_new_string("0000b03f-0000-1000-8000-00805f9b34fb"));
        g_variant_builder_add(&props, "{sv}", "Device", g_variant_new_object_path(kDevice));
        g_variant_builder_add(&props, "{sv}", "Primary", g_variant_new_boolean(TRUE));
    } else {
        for (const auto& c : kCharacteristics) {
            if (path != c.path) continue;
            name = "org.bluez.GattCharacteristic1";
            // Only the first device's command characteristic takes its UUID from commandUuid, so a
            // test can announce a different kind of mouse.
            const char* uuid = path == kCommand ? commandUuid.c_str() : c.uuid;
            g_variant_builder_add(&props, "{sv}", "UUID", g_variant_new_string(uuid));
            g_variant_builder_add(&props, "{sv}", "Service", g_variant_new_object_path(kService));
            std::vector<const char*> flags(c.flags);
            g_variant_builder_add(
                &props, "{sv}", "Flags",
                g_variant_new_strv(flags.data(), static_cast<gssize>(flags.size())));
            g_variant_builder_add(&props, "{sv}", "Value", bytes({}));
        }
    }
    g_variant_builder_add(&interfaces, "{s@a{sv}}", name, g_variant_builder_end(&props));
    return g_variant_builder_end(&interfaces);
}

GVariant* FakeBluez::managedObjects() const {
    GVariantBuilder objects;
    g_variant_builder_init(&objects, G_VARIANT_TYPE("a{oa{sa{sv}}}"));
    // Lists the adapter, the first device, its service and all four characteristics. The root
    // object is registered but not listed.
    for (const char* path : {kAdapter, kDevice, kService}) {
        g_variant_builder_add(&objects, "{o@a{sa{sv}}}", path, interfacesOf(path));
    }
    for (const auto& c : kCharacteristics)
        g_variant_builder_add(&objects, "{o@a{sa{sv}}}", c.path, interfacesOf(c.path));
    if (secondDevice_) {
        // Builds the second device's paths with onSecond and leaves out the command
        // characteristic, matching what the constructor registered.
        std::vector<std::string> paths{kSecondDevice, onSecond(kService)};
        for (const auto& c : kCharacteristics)
            if (c.path != std::string(kCommand)) paths.push_back(onSecond(c.path));
        for (const auto& path : paths)
            g_variant_builder_add(&objects, "{o@a{sa{sv}}}", path.c_str(), interfacesOf(path));
    }
    return g_variant_builder_end(&objects);
}

void FakeBluez::changed(const char* path, const char* interface, const char* key, GVariant* value) {
    GVariantBuilder props;
    g_variant_builder_init(&props, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&props, "{sv}", key, value);
    // Emits PropertiesChanged with one changed key and an empty invalidated list. The destination
    // is null, so it is broadcast.
    g_dbus_connection_emit_signal(
        bus_, nullptr, path, "org.freedesktop.DBus.Properties", "PropertiesChanged",
        g_variant_new("(sa{sv}@as)", interface, &props, g_variant_new_strv(nullptr, 0)), nullptr);
    // The flush sends the signal before the caller continues, which keeps it ordered before any
    // later method reply.
    g_dbus_connection_flush_sync(bus_, nullptr, nullptr);
}

void FakeBluez::notify(const char* characteristic, const Bytes& value) {
    // The value is stored first so a later ReadValue returns it.
    values[characteristic] = value;
    changed(characteristic, "org.bluez.GattCharacteristic1", "Value", bytes(value));
}

void FakeBluez::releaseConnects() {
    // Answers the held Connect calls successfully in the order they arrived and forgets them.
    for (GDBusMethodInvocation* held : heldConnects_)
        g_dbus_method_invocation_return_value(held, nullptr);
    heldConnects_.clear();
}

void FakeBluez::setConnected(bool connected) {
    connected_ = connected;
    // Only the first device's state changes and is announced.
    changed(kDevice, "org.bluez.Device1", "Connected", g_variant_new_boolean(connected));
}

void FakeBluez::setPowered(bool powered) {
    powered_ = powered;
    changed(kAdapter, "org.bluez.Adapter1", "Powered", g_variant_new_boolean(powered));
}

}  // namespace mivora::test

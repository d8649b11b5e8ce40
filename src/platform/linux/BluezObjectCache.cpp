/*
 * Turns the GVariant trees from BlueZ's object manager into the cache's four maps.
 * addManagedObjects walks each object path and passes its interface map to addInterfaces, which
 * passes each interface's property dictionary to updateProperties; removeInterfaces drops entries
 * by interface name. updateProperties sets only the keys it finds, so a partial dictionary leaves
 * the other fields as they were. Values of an unexpected type are skipped rather than failing.
 */
#include "platform/linux/BluezObjectCache.h"

#include <cstring>

#include "platform/BleUuid.h"

namespace mivora {

namespace {

// Yields the elements of a string array; any other type, a single string included, gives an empty
// vector. "&s" borrows each string from the variant, so it is copied into the vector.
std::vector<std::string> strings(GVariant* value) {
    std::vector<std::string> out;
    if (!g_variant_is_of_type(value, G_VARIANT_TYPE_STRING_ARRAY)) return out;
    GVariantIter it;
    g_variant_iter_init(&it, value);
    const char* text = nullptr;
    while (g_variant_iter_next(&it, "&s", &text)) out.emplace_back(text);
    return out;
}

// Object paths count as text, so the Device and Service references read as plain strings; other
// types give nullopt.
std::optional<std::string> text(GVariant* value) {
    if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING) ||
        g_variant_is_of_type(value, G_VARIANT_TYPE_OBJECT_PATH))
        return std::string(g_variant_get_string(value, nullptr));
    return std::nullopt;
}

std::optional<bool> boolean(GVariant* value) {
    if (!g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN)) return std::nullopt;
    return g_variant_get_boolean(value) != FALSE;
}

// A missing, mistyped or unparseable UUID becomes the empty string and replaces any earlier value.
std::string uuidOf(GVariant* value) {
    return bleuuid::normalise(text(value).value_or("")).value_or("");
}

}  // namespace

void BluezObjectCache::clear() {
    adapters.clear();
    devices.clear();
    services.clear();
    characteristics.clear();
}

void BluezObjectCache::addManagedObjects(GVariant* objects) {
    // A malformed answer is ignored whole.
    if (!g_variant_is_of_type(objects, G_VARIANT_TYPE("a{oa{sa{sv}}}"))) return;
    GVariantIter it;
    g_variant_iter_init(&it, objects);
    const char* path = nullptr;
    GVariant* interfaces = nullptr;
    while (g_variant_iter_next(&it, "{&o@a{sa{sv}}}", &path, &interfaces)) {
        addInterfaces(path, interfaces);
        // "@" hands back a new reference, so each dictionary is released after use.
        g_variant_unref(interfaces);
    }
}

void BluezObjectCache::addInterfaces(const std::string& path, GVariant* interfaces) {
    if (!g_variant_is_of_type(interfaces, G_VARIANT_TYPE("a{sa{sv}}"))) return;
    GVariantIter it;
    g_variant_iter_init(&it, interfaces);
    const char* name = nullptr;
    GVariant* props = nullptr;
    while (g_variant_iter_next(&it, "{&s@a{sv}}", &name, &props)) {
        updateProperties(path, name, props);
        g_variant_unref(props);
    }
}

void BluezObjectCache::removeInterfaces(const std::string& path, GVariant* interfaces) {
    // Only the named interfaces' entries go, so a path exported under two cached interfaces keeps
    // the other. Unknown names, or a path not held, change nothing.
    for (const std::string& name : strings(interfaces)) {
        if (name == kAdapter) adapters.erase(path);
        if (name == kDevice) devices.erase(path);
        if (name == kService) services.erase(path);
        if (name == kCharacteristic) characteristics.erase(path);
    }
}

void BluezObjectCache::updateProperties(const std::string& path, const std::string& interface,
                                        GVariant* props) {
    const bool adapter = interface == kAdapter, device = interface == kDevice,
               service = interface == kService, characteristic = interface == kCharacteristic;
    // Other interfaces are not cached, and no entry is made for them.
    if (!(adapter || device || service || characteristic)) return;
    if (!g_variant_is_of_type(props, G_VARIANT_TYPE_VARDICT)) return;
    // try_emplace registers the object even when the dictionary is empty and keeps an existing
    // entry's values; a new adapter starts unpowered.
    if (adapter) adapters.try_emplace(path, false);
    if (device) devices.try_emplace(path);
    if (service) services.try_emplace(path);
    if (characteristic) characteristics.try_emplace(path);

    GVariantIter it;
    g_variant_iter_init(&it, props);
    const char* key = nullptr;
    GVariant* value = nullptr;
    while (g_variant_iter_next(&it, "{&sv}", &key, &value)) {
        const std::string k = key;
        if (adapter && k == "Powered") {
            if (auto on = boolean(value)) adapters[path] = *on;
        } else if (device) {
            Device& d = devices[path];
            const auto t = text(value);
            const auto b = boolean(value);
            if (k == "Address" && t) d.address = *t;
            // Alias always wins, while Name is taken only when no name is known: {Name "A", Alias
            // "B"} gives "B" in either order.
            if ((k == "Alias" || (k == "Name" && !d.name)) && t) d.name = t;
            if (k == "Connected" && b) d.connected = *b;
            if (k == "ServicesResolved" && b) d.servicesResolved = *b;
            // The list is replaced whole; entries that normalise rejects are dropped.
            if (k == "UUIDs" && g_variant_is_of_type(value, G_VARIANT_TYPE_STRING_ARRAY)) {
                d.uuids.clear();
                for (const std::string& u : strings(value))
                    if (auto n = bleuuid::normalise(u)) d.uuids.push_back(*n);
            }
        } else if (service) {
            if (k == "UUID") services[path].uuid = uuidOf(value);
            // A reference of the wrong type keeps the previous path.
            if (k == "Device") services[path].device = text(value).value_or(services[path].device);
        } else if (characteristic) {
            if (k == "UUID") characteristics[path].uuid = uuidOf(value);
            if (k == "Service")
                characteristics[path].service = text(value).value_or(characteristics[path].service);
            if (k == "Flags") characteristics[path].properties = propertiesOfFlags(strings(value));
        }
        // Each "v" is a new reference, released here, which every branch reaches.
        g_variant_unref(value);
    }
}

uint32_t BluezObjectCache::propertiesOfFlags(const std::vector<std::string>& flags) {
    static const std::pair<const char*, uint32_t> kBits[] = {
        {"broadcast", 0x01},
        {"read", 0x02},
        {"write-without-response", 0x04},
        {"write", 0x08},
        {"notify", 0x10},
        {"indicate", 0x20},
        {"authenticated-signed-writes", 0x40},
        {"extended-properties", 0x80},
    };
    uint32_t bits = 0;
    // Unknown flags are ignored and repeats set the same bit once: {"read", "write", "notify"}
    // gives 0x02 | 0x08 | 0x10 = 0x1A.
    for (const std::string& flag : flags)
        for (const auto& [name, bit] : kBits)
            if (flag == name) bits |= bit;
    return bits;
}

}  // namespace mivora

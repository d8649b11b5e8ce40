/*
 * Checks that the BlueZ object cache turns a managed-objects answer into adapter, device, service
 * and characteristic entries in the forms the rest of the code compares: upper-case UUIDs, short
 * four-digit forms for base UUIDs, flags as property bits. It then checks that updates with
 * wrongly typed values change nothing, and that removing an interface drops its entry.
 */
#include <gtest/gtest.h>

#include "platform/linux/BluezObjectCache.h"

namespace mivora {
namespace {

// The caller owns the returned variant and must unref it; a parse failure is recorded but still
// returns null.
GVariant* parse(const char* text) {
    GVariant* v = g_variant_parse(nullptr, text, nullptr, nullptr, nullptr);
    EXPECT_NE(v, nullptr) << text;
    return v;
}

TEST(BluezObjectCache, ReadsBluezObjectsInTheComparedForms) {
    BluezObjectCache cache;
    GVariant* objects = parse(
        "{objectpath '/org/bluez/hci0': {'org.bluez.Adapter1': {'Powered': <true>}},"
        " '/org/bluez/hci0/dev_1': {'org.bluez.Device1': {'Address': <'AA:BB'>, 'Name': <'n'>,"
        "   'Alias': <'Mouse'>, 'Connected': <true>,"
        "   'UUIDs': <['0000fff0-0000-1000-8000-00805f9b34fb', 'bogus']>}},"
        " '/org/bluez/hci0/dev_1/service0a': {'org.bluez.GattService1': {"
        "   'UUID': <'0783fff1-8535-b5a0-7140-a304d2495cb8'>,"
        "   'Device': <objectpath '/org/bluez/hci0/dev_1'>}},"
        " '/org/bluez/hci0/dev_1/service0a/char0b': {'org.bluez.GattCharacteristic1': {"
        "   'UUID': <'0000b03e-0000-1000-8000-00805f9b34fb'>,"
        "   'Flags': <['read', 'write-without-response', 'write', 'notify', 'unknown']>}},"
        " '/org/other': {'org.example.Thing': {'X': <1>}}}");
    cache.addManagedObjects(objects);
    g_variant_unref(objects);

    EXPECT_TRUE(cache.adapters.at("/org/bluez/hci0"));
    const auto& device = cache.devices.at("/org/bluez/hci0/dev_1");
    EXPECT_EQ(device.address, "AA:BB");
    EXPECT_EQ(device.name, "Mouse");
    EXPECT_TRUE(device.connected);
    // The full base UUID shrinks to FFF0, and 'bogus' is dropped rather than kept.
    EXPECT_EQ(device.uuids, std::vector<std::string>{"FFF0"});
    // A vendor 128-bit UUID stays full length, only upper-cased.
    EXPECT_EQ(cache.services.at("/org/bluez/hci0/dev_1/service0a").uuid,
              "0783FFF1-8535-B5A0-7140-A304D2495CB8");
    const auto& c = cache.characteristics.at("/org/bluez/hci0/dev_1/service0a/char0b");
    EXPECT_EQ(c.uuid, "B03E");
    // Each of read, write-without-response, write and notify sets one bit; 'unknown' sets none.
    EXPECT_EQ(c.properties, 0x02u | 0x04u | 0x08u | 0x10u);
    // Three entries: the object with only a foreign interface adds nothing, and the adapter lives
    // in its own map.
    EXPECT_EQ(cache.devices.size() + cache.services.size() + cache.characteristics.size(), 3u);

    // Values of the wrong type are ignored; so is an answer that is not an object list.
    GVariant* lies = parse("{'Connected': <'no'>, 'UUIDs': <'fff0'>, 'Address': <7>}");
    cache.updateProperties("/org/bluez/hci0/dev_1", BluezObjectCache::kDevice, lies);
    g_variant_unref(lies);
    // Each wrongly typed value leaves the earlier one as it was.
    EXPECT_TRUE(cache.devices.at("/org/bluez/hci0/dev_1").connected);
    EXPECT_EQ(cache.devices.at("/org/bluez/hci0/dev_1").address, "AA:BB");
    EXPECT_EQ(cache.devices.at("/org/bluez/hci0/dev_1").uuids, std::vector<std::string>{"FFF0"});
    GVariant* notObjects = parse("@s 'not objects'");
    // There is nothing to assert: the call must simply return without touching the entries.
    cache.addManagedObjects(notObjects);
    g_variant_unref(notObjects);

    GVariant* removed = parse("['org.bluez.Device1']");
    // Removing the Device1 interface deletes the whole device entry.
    cache.removeInterfaces("/org/bluez/hci0/dev_1", removed);
    g_variant_unref(removed);
    EXPECT_TRUE(cache.devices.empty());
}

}  // namespace
}  // namespace mivora

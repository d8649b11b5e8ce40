#pragma once

#include <glib.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace mivora {

// What BlueZ has exported under org.bluez, as far as the link needs it, kept current from the
// object manager's answers and signals. UUIDs are kept in bleuuid::normalise form.
class BluezObjectCache {
  public:
    static constexpr const char* kAdapter = "org.bluez.Adapter1";
    static constexpr const char* kDevice = "org.bluez.Device1";
    static constexpr const char* kService = "org.bluez.GattService1";
    static constexpr const char* kCharacteristic = "org.bluez.GattCharacteristic1";

    struct Device {
        std::string address;
        std::optional<std::string> name;
        bool connected = false;
        bool servicesResolved = false;
        std::vector<std::string> uuids;
    };
    struct Service {
        std::string uuid;
        std::string device;  // object path
    };
    struct Characteristic {
        std::string uuid;
        std::string service;  // object path
        uint32_t properties = 0;
    };

    void clear();
    // a{oa{sa{sv}}}, the answer of GetManagedObjects.
    void addManagedObjects(GVariant* objects);
    // a{sa{sv}} of one object.
    void addInterfaces(const std::string& path, GVariant* interfaces);
    // as
    void removeInterfaces(const std::string& path, GVariant* interfaces);
    // a{sv} of one interface of one object; creates the object when it is new.
    void updateProperties(const std::string& path, const std::string& interface, GVariant* props);

    // Characteristic flags as property bits (read 0x02, write-without-response 0x04, ...).
    static uint32_t propertiesOfFlags(const std::vector<std::string>& flags);

    std::map<std::string, bool> adapters;  // path → powered
    std::map<std::string, Device> devices;
    std::map<std::string, Service> services;
    std::map<std::string, Characteristic> characteristics;
};

}  // namespace mivora

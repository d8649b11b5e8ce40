/*
 * Fixed link states for tests. FakeUsbLinkState reports a USB data interface only after hold()
 * sets held, and answers ids and texts from its fields. FakeBleLinkState returns its public fields
 * unchanged.
 */
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "device/BleLinkState.h"
#include "device/UsbLinkState.h"

namespace mivora::test {

// A USB data interface as the link would hold it; held = false is "no mouse by USB".
class FakeUsbLinkState : public UsbLinkState {
  public:
    bool held = false;
    int32_t vid = 0;
    int32_t pid = 0;
    // The converted texts; none stands for one that does not convert.
    std::map<std::string, std::optional<std::string>> strings;

    // The defaults store empty texts. Passing std::nullopt stores a text that reports as not
    // converting.
    void hold(int32_t vendor, int32_t product, std::optional<std::string> manufacturer = "",
              std::optional<std::string> productName = "") {
        held = true;
        vid = vendor;
        pid = product;
        strings["Manufacturer"] = std::move(manufacturer);
        strings["Product"] = std::move(productName);
    }

    bool hasDataInterface() const override { return held; }
    // Ids read as 0 while no interface is held, even if vid and pid were set earlier.
    int32_t dataInterfaceVendorId() const override { return held ? vid : 0; }
    int32_t dataInterfaceProductId() const override { return held ? pid : 0; }
    // While not held, every key gives nullopt. While held, a key never stored gives an empty text,
    // so only an explicit nullopt entry yields nullopt.
    std::optional<std::string> dataInterfaceText(const std::string& key) const override {
        auto it = strings.find(key);
        if (!held) return std::nullopt;
        return it == strings.end() ? std::optional<std::string>("") : it->second;
    }
};

class FakeBleLinkState : public BleLinkState {
  public:
    std::string writeCharacteristic;
    std::vector<std::string> services;
    bool newAgreement = false;

    std::string writeCharacteristicUUID() const override { return writeCharacteristic; }
    std::vector<std::string> peripheralServiceUUIDs() const override { return services; }
    bool isNewAgreement() const override { return newAgreement; }
};

}  // namespace mivora::test

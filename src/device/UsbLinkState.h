#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace mivora {

// What the report handlers read of the USB link: the data interface it holds now (none when no
// mouse is attached by USB or the device has gone).
class UsbLinkState {
  public:
    virtual ~UsbLinkState() = default;
    virtual bool hasDataInterface() const = 0;
    // 0 when no interface is held.
    virtual int32_t dataInterfaceVendorId() const = 0;
    virtual int32_t dataInterfaceProductId() const = 0;
    // The "Manufacturer" or "Product" text of the held interface, converted once when it was
    // accepted: "" when the property is missing; none when no interface is held or the text
    // does not convert.
    virtual std::optional<std::string> dataInterfaceText(const std::string& key) const = 0;
};

}  // namespace mivora

#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace mivora {

class HidDevice;

// Property readers of a HID device; a null device reads as one whose properties are missing.

// The property as a signed 32-bit number; 0 when it is missing or not a number.
int32_t usbDeviceIntProperty(const HidDevice* device, const std::string& key);
// Low 16 bits of the number properties.
uint16_t usbDeviceVendorID(const HidDevice* device);
uint16_t usbDeviceProductID(const HidDevice* device);
uint16_t usbDeviceUsagePage(const HidDevice* device);
uint16_t usbDeviceUsage(const HidDevice* device);

// Copies a text property into buffer as UTF-32, at most capacity - 1 characters and a closing
// zero; a byte that is not valid UTF-8 becomes '?'. capacity 0: writes nothing and answers 0.
// Otherwise writes an empty text first and answers -1 when the property is missing, else 0.
int32_t usbDeviceStringProperty(const HidDevice* device, const std::string& key, wchar_t* buffer,
                                size_t capacity);
// The text property as the C locale converts wide text: at most 99 characters, ASCII only.
// "" when it is missing; none, after printing "转换失败", when it does not convert. The link
// converts once per accepted interface, never per report.
std::optional<std::string> usbDeviceText(const HidDevice* device, const std::string& key);
int32_t usbDeviceSerialNumber(const HidDevice* device, wchar_t* buffer, size_t capacity);
int32_t usbDeviceManufacturer(const HidDevice* device, wchar_t* buffer, size_t capacity);
int32_t usbDeviceProduct(const HidDevice* device, wchar_t* buffer, size_t capacity);

}  // namespace mivora

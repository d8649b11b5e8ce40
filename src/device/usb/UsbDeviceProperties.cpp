/*
 * Reads a HID device's properties through HidDevice::numberProperty and stringProperty. Numbers
 * are narrowed to 32 or 16 bits. Texts are decoded from UTF-8 into a caller's wide-character
 * buffer, one code point per character. usbDeviceText reads through a 100-character buffer and
 * turns the result back into an ASCII string.
 */
#include "device/usb/UsbDeviceProperties.h"

#include <iostream>

#include <optional>

#include "platform/HidBackend.h"

namespace mivora {

namespace {

// Decodes one UTF-8 sequence at text[i]; advances i. Invalid or overlong sequences give '?'
// and consume one byte.
char32_t nextCodePoint(const std::string& text, size_t& i) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    size_t length = 0;
    char32_t cp = 0;
    if (lead < 0x80) {
        ++i;
        return lead;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2;
        cp = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        cp = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        cp = lead & 0x07;
    } else {
        ++i;
        return U'?';
    }
    // Every failure advances one byte only, so the bytes after it are read again as leads. A cut
    // or broken sequence can therefore give several '?'.
    if (i + length > text.size()) {
        ++i;
        return U'?';
    }
    for (size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) {
            ++i;
            return U'?';
        }
        cp = (cp << 6) | (byte(i + k) & 0x3F);
    }
    static constexpr char32_t kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};
    // Rejects overlong forms, values past Unicode and surrogates: C0 80 decodes to 0, which is
    // below the 2-byte minimum 0x80, and becomes '?'.
    if (cp < kMinimum[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++i;
        return U'?';
    }
    i += length;
    return cp;
}

}  // namespace

int32_t usbDeviceIntProperty(const HidDevice* device, const std::string& key) {
    if (!device) return 0;
    const std::optional<int64_t> value = device->numberProperty(key);
    // A number beyond 32 bits keeps only its low 32 bits.
    return value ? static_cast<int32_t>(*value) : 0;
}

uint16_t usbDeviceVendorID(const HidDevice* device) {
    return static_cast<uint16_t>(usbDeviceIntProperty(device, "VendorID"));
}

uint16_t usbDeviceProductID(const HidDevice* device) {
    return static_cast<uint16_t>(usbDeviceIntProperty(device, "ProductID"));
}

uint16_t usbDeviceUsagePage(const HidDevice* device) {
    return static_cast<uint16_t>(usbDeviceIntProperty(device, "PrimaryUsagePage"));
}

uint16_t usbDeviceUsage(const HidDevice* device) {
    return static_cast<uint16_t>(usbDeviceIntProperty(device, "PrimaryUsage"));
}

int32_t usbDeviceStringProperty(const HidDevice* device, const std::string& key, wchar_t* buffer,
                                size_t capacity) {
    if (capacity == 0 || !buffer) return 0;
    // Written before the lookup so that the buffer holds a valid empty text even when the answer
    // is -1.
    buffer[0] = L'\0';
    const std::optional<std::string> text = device ? device->stringProperty(key) : std::nullopt;
    if (!text) return -1;
    size_t written = 0;
    // written + 1 < capacity keeps one slot for the closing zero, so longer texts are cut.
    for (size_t i = 0; i < text->size() && written + 1 < capacity;)
        buffer[written++] = static_cast<wchar_t>(nextCodePoint(*text, i));
    buffer[written] = L'\0';
    return 0;
}

std::optional<std::string> usbDeviceText(const HidDevice* device, const std::string& key) {
    wchar_t buffer[100];
    // The return code is ignored: a missing property leaves an empty buffer and so gives "".
    usbDeviceStringProperty(device, key, buffer, 100);
    std::string out;
    for (const wchar_t* c = buffer; *c; ++c) {
        // Bytes that were not valid UTF-8 arrive here as '?', which is ASCII and passes. Only a
        // valid non-ASCII code point makes the conversion fail.
        if (static_cast<uint32_t>(*c) > 0x7F) {
            std::cout << "转换失败\n" << std::flush;
            return std::nullopt;
        }
        out.push_back(static_cast<char>(*c));
    }
    return out;
}

int32_t usbDeviceSerialNumber(const HidDevice* device, wchar_t* buffer, size_t capacity) {
    return usbDeviceStringProperty(device, "SerialNumber", buffer, capacity);
}

int32_t usbDeviceManufacturer(const HidDevice* device, wchar_t* buffer, size_t capacity) {
    return usbDeviceStringProperty(device, "Manufacturer", buffer, capacity);
}

int32_t usbDeviceProduct(const HidDevice* device, wchar_t* buffer, size_t capacity) {
    return usbDeviceStringProperty(device, "Product", buffer, capacity);
}

}  // namespace mivora

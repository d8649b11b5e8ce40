#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace mivora {

// One HID interface as the system shows it. The backend hands out one object per interface for
// as long as it is attached, so the object itself identifies the device; after its removal it
// stays safe to hold, and every call on it fails quietly.
class HidDevice {
  public:
    using Bytes = std::vector<uint8_t>;
    using ReportHandler = std::function<void(const Bytes& report)>;

    virtual ~HidDevice() = default;

    // "VendorID", "ProductID", "PrimaryUsagePage", "PrimaryUsage" are numbers; "Manufacturer",
    // "Product", "SerialNumber" are UTF-8 texts. A property of the other kind reads as missing.
    virtual std::optional<int64_t> numberProperty(const std::string& key) const = 0;
    virtual std::optional<std::string> stringProperty(const std::string& key) const = 0;
    // A name for log lines.
    virtual std::string description() const = 0;

    // Opens the interface for reading and writing; true when it is open. Opening an open device
    // answers true again.
    virtual bool open() = 0;
    // Input reports of up to 64 bytes, the report id first when the device numbers its reports,
    // delivered on the main loop. An empty handler stops delivery.
    virtual void setInputReportHandler(ReportHandler handler) = 0;
    // One output report: report is the whole report as it goes on the wire (for numbered reports
    // its first byte is the report id; reportId 0 means the device does not number them).
    // false when it was not written.
    virtual bool setOutputReport(uint8_t reportId, const Bytes& report) = 0;
};

// Watches every HID interface of the system on the main loop.
class HidBackend {
  public:
    using DeviceCallback = std::function<void(const std::shared_ptr<HidDevice>& device)>;

    virtual ~HidBackend() = default;
    // Reports every interface already attached, then each arrival and removal, on the main loop.
    // A removal hands back the object its arrival handed out.
    virtual void start(DeviceCallback matched, DeviceCallback removed) = 0;
};

}  // namespace mivora

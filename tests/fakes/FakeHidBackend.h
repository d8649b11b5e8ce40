/*
 * Test doubles for the HID layer. FakeHidDevice answers property lookups from two maps filled at
 * construction, counts open() calls and logs every output report. FakeHidBackend stores the
 * matched and removed callbacks given to start(), so a test can push devices in and out with
 * attach() and detach(). A test attaches a device, then feeds input through deliver(), which
 * reaches whatever handler the code under test installed. start() must run before attach() or
 * detach(), because both call the stored callbacks directly.
 */
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/HidBackend.h"

namespace mivora::test {

// A HID interface with fixed properties that records what is written to it.
class FakeHidDevice : public HidDevice {
  public:
    struct Write {
        uint8_t reportId;
        Bytes report;
    };

    // The four numbers are stored under the keys the code under test queries. An empty productName
    // leaves "Product" absent, so stringProperty("Product") returns nullopt rather than an empty
    // text.
    FakeHidDevice(uint16_t vendor, uint16_t product, uint16_t usagePage, uint16_t usage,
                  std::string productName = "")
        : numbers{{"VendorID", vendor},
                  {"ProductID", product},
                  {"PrimaryUsagePage", usagePage},
                  {"PrimaryUsage", usage}} {
        if (!productName.empty()) strings["Product"] = productName;
    }

    std::optional<int64_t> numberProperty(const std::string& key) const override {
        auto it = numbers.find(key);
        return it == numbers.end() ? std::nullopt : std::optional<int64_t>(it->second);
    }
    std::optional<std::string> stringProperty(const std::string& key) const override {
        auto it = strings.find(key);
        return it == strings.end() ? std::nullopt : std::optional<std::string>(it->second);
    }
    std::string description() const override { return "fake hid"; }
    bool open() override {
        ++opens;
        return openable;
    }
    void setInputReportHandler(ReportHandler h) override { handler = std::move(h); }
    // Every write is logged even when writable is false, so a test can check what was attempted
    // against a refusing device.
    bool setOutputReport(uint8_t reportId, const Bytes& report) override {
        writes.push_back({reportId, report});
        return writable;
    }
    // Delivers an input report as the device would.
    void deliver(const Bytes& report) {
        // A report delivered before any handler is set is dropped.
        if (handler) handler(report);
    }

    std::map<std::string, int64_t> numbers;
    std::map<std::string, std::string> strings;
    bool openable = true;
    bool writable = true;
    int opens = 0;
    ReportHandler handler;
    std::vector<Write> writes;
};

// Hands devices to the manager when the test says they arrive or leave.
class FakeHidBackend : public HidBackend {
  public:
    void start(DeviceCallback m, DeviceCallback r) override {
        matched = std::move(m);
        removed = std::move(r);
    }
    void attach(const std::shared_ptr<HidDevice>& d) { matched(d); }
    void detach(const std::shared_ptr<HidDevice>& d) { removed(d); }

    DeviceCallback matched;
    DeviceCallback removed;
};

}  // namespace mivora::test

#pragma once

#include <glibmm/main.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/HidBackend.h"

namespace mivora {

// What is known of one hidraw node before it is used.
struct HidrawNode {
    std::string syspath;
    std::string devnode;  // /dev/hidrawN
    std::optional<std::string> manufacturer;
    std::optional<std::string> product;
    std::optional<std::string> serialNumber;
};

// One hidraw node. Its properties are read once when it arrives; reading and writing need
// open(). Reads are non-blocking on a main-loop watch.
class HidrawDevice : public HidDevice, public std::enable_shared_from_this<HidrawDevice> {
  public:
    struct Identity {
        uint16_t vendorId = 0;
        uint16_t productId = 0;
        uint16_t usagePage = 0;
        uint16_t usage = 0;
        bool numberedReports = false;
    };

    HidrawDevice(HidrawNode node, Identity identity);
    ~HidrawDevice() override;
    HidrawDevice(const HidrawDevice&) = delete;
    HidrawDevice& operator=(const HidrawDevice&) = delete;

    // Opens the node and reads its identity through the hidraw ioctls (raw info, report
    // descriptor, name); none with the reason in error when the node cannot be opened or read.
    static std::shared_ptr<HidrawDevice> probe(const HidrawNode& node, std::string& error);
    // The bytes written to the node for one output report: a device that numbers its reports
    // takes the report as it is (its first byte is the id); one that does not takes a 0 first.
    static Bytes frame(bool numberedReports, const Bytes& report);

    std::optional<int64_t> numberProperty(const std::string& key) const override;
    std::optional<std::string> stringProperty(const std::string& key) const override;
    std::string description() const override;
    bool open() override;
    void setInputReportHandler(ReportHandler handler) override;
    bool setOutputReport(uint8_t reportId, const Bytes& report) override;

    // The node went away: closes it; every later call fails quietly. A node whose read failed
    // behaves the same until its removal.
    void markGone();
    const HidrawNode& node() const { return node_; }

  private:
    bool onReadable(Glib::IOCondition condition);
    void stopWatch();
    void closeNode();

    HidrawNode node_;
    Identity identity_;
    int fd_ = -1;
    bool gone_ = false;
    bool failed_ = false;  // a read failed: never reopened by its path
    ReportHandler handler_;
    sigc::connection watch_;
};

}  // namespace mivora

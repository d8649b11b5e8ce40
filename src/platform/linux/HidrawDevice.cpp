/*
 * Wraps one /dev/hidraw node. probe() opens the node only briefly, reads its ids, report
 * descriptor and name through ioctls, then closes it and builds the device. The device reopens the
 * node lazily through open() for writes and for input. setInputReportHandler attaches a GLib I/O
 * watch that calls onReadable. fd_, watch_ and handler_ are shared by these paths; gone_ and
 * failed_ stop any reopening, and closeNode always drops the watch before the descriptor.
 */
#include "platform/linux/HidrawDevice.h"

#include <fcntl.h>
#include <linux/hidraw.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/Log.h"
#include "platform/linux/HidReportDescriptor.h"

namespace mivora {

namespace {

// The size of the buffer each read fills, so a single read delivers at most this many bytes.
constexpr size_t kInputBuffer = 64;
// Bounds one wake-up, so a device that floods the node cannot starve the main loop.
constexpr int kReadsPerWakeUp = 64;

// O_NONBLOCK lets onReadable drain the node until EAGAIN without blocking the loop, and O_CLOEXEC
// keeps the descriptor out of spawned programs.
int openNode(const std::string& devnode) {
    return ::open(devnode.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
}

}  // namespace

HidrawDevice::HidrawDevice(HidrawNode node, Identity identity)
    : node_(std::move(node)), identity_(identity) {}

HidrawDevice::~HidrawDevice() {
    closeNode();
}

// The descriptor is closed on every path. Only a failed open, a failed RAWINFO call or a failed
// RDESCSIZE call makes the probe fail.
std::shared_ptr<HidrawDevice> HidrawDevice::probe(const HidrawNode& node, std::string& error) {
    const int fd = openNode(node.devnode);
    if (fd < 0) {
        error = std::strerror(errno);
        return nullptr;
    }
    Identity identity;
    hidraw_devinfo info{};
    int descriptorSize = 0;
    hidraw_report_descriptor descriptor{};
    if (::ioctl(fd, HIDIOCGRAWINFO, &info) < 0 ||
        ::ioctl(fd, HIDIOCGRDESCSIZE, &descriptorSize) < 0) {
        error = std::strerror(errno);
        ::close(fd);
        return nullptr;
    }
    identity.vendorId = static_cast<uint16_t>(info.vendor);
    identity.productId = static_cast<uint16_t>(info.product);
    // A negative size becomes 0, and a size above the kernel's maximum is cut to fit the fixed
    // value array of hidraw_report_descriptor.
    descriptor.size = static_cast<uint32_t>(
        std::clamp(descriptorSize, 0, static_cast<int>(HID_MAX_DESCRIPTOR_SIZE)));
    // If the descriptor cannot be read, the probe still succeeds, with usage page 0, usage 0 and
    // unnumbered reports.
    if (::ioctl(fd, HIDIOCGRDESC, &descriptor) == 0) {
        const HidReportDescriptor summary =
            HidReportDescriptor::parse(descriptor.value, descriptor.size);
        identity.usagePage = summary.primaryUsagePage;
        identity.usage = summary.primaryUsage;
        identity.numberedReports = summary.numberedReports;
    }
    HidrawNode named = node;
    // The kernel's name is used only when udev gave no product string. Passing one byte less than
    // the buffer keeps the result zero-terminated.
    if (!named.product) {
        char name[256] = {};
        if (::ioctl(fd, HIDIOCGRAWNAME(sizeof name - 1), name) > 0)
            named.product = std::string(name);
    }
    ::close(fd);
    return std::make_shared<HidrawDevice>(std::move(named), identity);
}

// Example: an unnumbered device given {0x10, 0x20} gets {0x00, 0x10, 0x20}, while a numbered
// device given {0x03, 0x10} gets it unchanged.
HidDevice::Bytes HidrawDevice::frame(bool numberedReports, const Bytes& report) {
    if (numberedReports) return report;
    Bytes out;
    out.reserve(report.size() + 1);
    out.push_back(0);
    out.insert(out.end(), report.begin(), report.end());
    return out;
}

// Any key not listed gives none. The usage values come from the first top-level collection found
// by the parser.
std::optional<int64_t> HidrawDevice::numberProperty(const std::string& key) const {
    if (key == "VendorID") return identity_.vendorId;
    if (key == "ProductID") return identity_.productId;
    if (key == "PrimaryUsagePage") return identity_.usagePage;
    if (key == "PrimaryUsage") return identity_.usage;
    return std::nullopt;
}

std::optional<std::string> HidrawDevice::stringProperty(const std::string& key) const {
    if (key == "Manufacturer") return node_.manufacturer;
    if (key == "Product") return node_.product;
    if (key == "SerialNumber") return node_.serialNumber;
    return std::nullopt;
}

std::string HidrawDevice::description() const {
    return fmt::format("{} {:04x}:{:04x} usage {:04x}:{:04x} \"{}\"", node_.devnode,
                       identity_.vendorId, identity_.productId, identity_.usagePage,
                       identity_.usage, node_.product.value_or(""));
}

// Calling it again while the node is open is harmless. After markGone or a failed read it always
// returns false, because the node number may now name another device.
bool HidrawDevice::open() {
    if (gone_ || failed_) return false;
    if (fd_ >= 0) return true;
    fd_ = openNode(node_.devnode);
    if (fd_ < 0) {
        HXLog("Cannot open {}: {}", node_.devnode, std::strerror(errno));
        return false;
    }
    return true;
}

// A null handler stops the watch but leaves the descriptor open. A second non-null handler only
// replaces the callable, and if open fails the handler is kept but never called.
void HidrawDevice::setInputReportHandler(ReportHandler handler) {
    handler_ = std::move(handler);
    if (!handler_) {
        stopWatch();
        return;
    }
    if (watch_.connected() || !open()) return;
    watch_ = Glib::signal_io().connect(sigc::mem_fun(*this, &HidrawDevice::onReadable), fd_,
                                       Glib::IO_IN | Glib::IO_HUP | Glib::IO_ERR);
}

// Drains up to kReadsPerWakeUp reports per wake-up. The loop stops early once the handler is
// cleared or the node is closed, which the handler itself may cause.
bool HidrawDevice::onReadable(Glib::IOCondition) {
    // Kept alive while its handler runs, whatever the handler does with its own references.
    std::shared_ptr<HidrawDevice> self = weak_from_this().lock();
    for (int n = 0; n < kReadsPerWakeUp && fd_ >= 0 && handler_; ++n) {
        uint8_t buffer[kInputBuffer];
        const ssize_t got = ::read(fd_, buffer, sizeof buffer);
        if (got > 0) {
            // A copy is called, so the handler may clear or replace handler_ during the call
            // without destroying the callable that is running.
            ReportHandler handler = handler_;
            handler(Bytes(buffer, buffer + got));
            continue;
        }
        // Nothing more to read now: the watch stays, and the next readiness resumes reading.
        if (got < 0 && (errno == EAGAIN || errno == EINTR)) return true;
        // End of file or an error: the node is going; its removal follows from udev. Until then
        // the node stays closed: its number may already name another device.
        HXLog("Reading {} stopped: {}; unusable until it is plugged in again", node_.devnode,
              got < 0 ? std::strerror(errno) : "end of file");
        failed_ = true;
        closeNode();
        return false;
    }
    // Reaching this line means the read limit was hit with data possibly still pending. Returning
    // true keeps the level-triggered watch, so the loop wakes again right away.
    return fd_ >= 0 && static_cast<bool>(handler_);
}

// The report-id argument is not used. For numbered devices the id must already be the report's
// first byte.
bool HidrawDevice::setOutputReport(uint8_t, const Bytes& report) {
    if (!open()) return false;
    const Bytes wire = frame(identity_.numberedReports, report);
    const ssize_t written = ::write(fd_, wire.data(), wire.size());
    // A short write counts as a failure, just like an error.
    if (written != static_cast<ssize_t>(wire.size())) {
        HXLog("Writing {} failed: {}", node_.devnode,
              written < 0 ? std::strerror(errno) : "short write");
        return false;
    }
    return true;
}

// Clearing the handler first means no input reaches the caller after removal, even from a read
// already in progress.
void HidrawDevice::markGone() {
    gone_ = true;
    handler_ = nullptr;
    closeNode();
}

void HidrawDevice::stopWatch() {
    if (watch_.connected()) watch_.disconnect();
}

// The watch is disconnected before the close, so it never polls a descriptor number that may be
// reused.
void HidrawDevice::closeNode() {
    stopWatch();
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

}  // namespace mivora

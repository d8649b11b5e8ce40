/*
 * Runs the USB side of the mouse link. The backend reports each HID device as it appears and
 * disappears. matched sorts arrivals by usage page into the data interface, which is accepted only
 * when its vendor and product are listed, and the firmware-update interface. The held data
 * interface's input reports go to the parser, and its commands leave as 8-byte reports. The update
 * interface's reports go to the block set by hidOtaUpdateBlock, and its commands leave as 64-byte
 * reports. Each deferred callback carries a weak pointer to alive_, which dies with the object, so
 * none runs on a destroyed manager.
 */
#include "device/usb/UsbManager.h"

#include <cstdlib>

#include "core/Coding.h"
#include "core/HXUserInfoData.h"
#include "core/Log.h"
#include "core/NotificationCenter.h"
#include "device/ConnectionDataManager.h"
#include "device/DataDescription.h"
#include "device/SendDataManage.h"
#include "device/usb/UsbDeviceProperties.h"
#include "platform/HidBackend.h"
#include "platform/linux/LinuxHidBackend.h"
#include "profiles/DeviceConfigManger.h"

namespace mivora {

namespace {

constexpr size_t kPacketReport = 8;
constexpr uint8_t kPacketReportId = 0x0A;
constexpr size_t kOtaReport = 64;

// Cuts data to size or fills it with zeros: a 5-byte command becomes 8 bytes ending in three
// zeros.
std::vector<uint8_t> padded(const std::vector<uint8_t>& data, size_t size) {
    std::vector<uint8_t> report(data.begin(), data.begin() + std::min(data.size(), size));
    report.resize(size, 0);
    return report;
}

// The C library's base-16 reading: blanks and a 0x prefix allowed, stops at the first
// non-digit, no digits read as 0.
unsigned long long hexNumber(const std::string& text) {
    return std::strtoull(text.c_str(), nullptr, 16);
}

}  // namespace

UsbManager::UsbManager(HidBackend& backend, Dispatch& dispatch, HXUserInfoData& userInfo,
                       ConnectionDataManager& parser, NotificationCenter& center,
                       PidListSource pidList)
    : dispatch_(dispatch),
      userInfo_(userInfo),
      parser_(parser),
      center_(center),
      pidList_(std::move(pidList)),
      mainThread_(std::this_thread::get_id()) {
    // Both callbacks capture this, and the weak copy of alive_ tells them when the manager is
    // gone. mainThread_ records the constructing thread, which otaUpdateWith treats as the main
    // loop.
    std::weak_ptr<bool> alive = alive_;
    backend.start(
        [this, alive](const DevicePtr& device) {
            if (!alive.expired()) matched(device);
        },
        [this, alive](const DevicePtr& device) {
            if (!alive.expired()) dizivUduUSBRomveDevice(device);
        });
}

UsbManager::~UsbManager() {
    if (deviceRef_) deviceRef_->setInputReportHandler(nullptr);
    if (otaDeviceRef_) otaDeviceRef_->setInputReportHandler(nullptr);
}

UsbManager& UsbManager::sharedUsbManager() {
    static UsbManager* shared = [] {
        // The backend is a function-local static built before the manager, and the manager is
        // never deleted, so both stay valid for the life of the process.
        static LinuxHidBackend backend(Dispatch::shared());
        auto* manager =
            new UsbManager(backend, Dispatch::shared(), HXUserInfoData::sharedHXUserInfoData(),
                           ConnectionDataManager::sharedConnectionDataManager(),
                           NotificationCenter::defaultCenter(),
                           [] { return DeviceConfigManger::sharedDeviceConfigManger().pidList(); });
        // Registers the manager as the packet builder's USB path.
        SendDataManage::sharedManager().setUsbLink(manager);
        return manager;
    }();
    return *shared;
}

void UsbManager::matched(const DevicePtr& device) {
    const uint16_t usagePage = usbDeviceUsagePage(device.get());
    const uint16_t usage = usbDeviceUsage(device.get());
    const uint16_t vendor = usbDeviceVendorID(device.get());
    // Vendor usage pages 0xFF01–0xFF03 lead to the data interface. A Generic Desktop interface of
    // vendor 0x046A with usage 0 leads to the update interface. Any other device is ignored.
    if (usagePage == 0xFF01 || usagePage == 0xFF02 || usagePage == 0xFF03) {
        dizivUduUSBConnectDevice(device);
    } else if (usagePage == 0x0001 && vendor == 0x046A && usage == 0) {
        robotOTAConnectDevice(device);
    }
}

void UsbManager::dizivUduUSBConnectDevice(const DevicePtr& device) {
    const bool opened = device->open();
    // The device is opened before the list check, and a rejected device is not held.
    if (!opened || !isCurrentDecive(device)) return;
    deviceRef_ = device;
    // The texts are converted once here; dataInterfaceText and getManufacturerName read these
    // copies.
    manufacturer_ = usbDeviceText(device.get(), "Manufacturer");
    product_ = usbDeviceText(device.get(), "Product");
    HXLog("当前USB:{}", device->description());
    // The handler holds the device only weakly, so it does not keep a removed device alive.
    std::weak_ptr<HidDevice> sender = device;
    device->setInputReportHandler([this, sender](const Bytes& report) {
        if (auto d = sender.lock()) dizivUduUSBDataHandleWithDeviceRef(d, report);
    });
    std::weak_ptr<bool> alive = alive_;
    // The first command goes out after a delay of 1.0 through the dispatch queue, and only if the
    // manager still exists.
    dispatch_.after(1.0, [this, alive] {
        if (!alive.expired()) initDeviceInfo();
    });
}

void UsbManager::dizivUduUSBRomveDevice(const DevicePtr& device) {
    // The profile is cleared and the view refreshed only when a listed data interface leaves while
    // the connection mode is not 2. Other removals fall through to the handle checks below.
    if (isCurrentDecive(device) && userInfo_.mouseInfoItem()->deviceConnectionMode != 2) {
        HXLog("拔出USB:{}", device->description());
        userInfo_.setMouseInfoItem(nullptr);
        deviceRef_ = nullptr;
        center_.post("RefreshViewNotification");
    }
    // A handle never outlives the device it names, whatever link is current.
    if (deviceRef_ == device) deviceRef_ = nullptr;
    if (otaDeviceRef_ == device) otaDeviceRef_ = nullptr;
}

void UsbManager::dizivUduUSBDataHandleWithDeviceRef(const DevicePtr&, const Bytes& report) {
    parser_.beginProcessingTheConnectionData(report, false);
}

void UsbManager::sendHidData(const Bytes& data) {
    // Without a held interface the packet is dropped without a log.
    if (!deviceRef_) return;
    const Bytes report = padded(data, kPacketReport);
    // A failed write is only logged; nothing retries it.
    if (!deviceRef_->setOutputReport(kPacketReportId, report))
        HXLog("发送数据失败： {}", dataDescription(report));
}

void UsbManager::robotOTAConnectDevice(const DevicePtr& device) {
    otaDeviceRef_ = device;
    std::weak_ptr<HidDevice> sender = device;
    device->setInputReportHandler([this, sender](const Bytes& report) {
        if (auto d = sender.lock()) roboOtaDataHandleWithDeviceRef(d, report);
    });
}

void UsbManager::roboOtaDataHandleWithDeviceRef(const DevicePtr&, const Bytes& report) {
    if (otaBackBlock_) otaBackBlock_(report);
}

void UsbManager::otaStartsOpen() {
    if (!otaDeviceRef_) return;
    const Bytes report = padded({0x0A, 0x00, 0x01, 0x02}, kOtaReport);
    if (!otaDeviceRef_->setOutputReport(0, report))
        HXLog("发送数据失败： {}", dataDescription(report));
}

void UsbManager::otaUpdateWith(const Bytes& command) {
    // From another thread the command is copied into a task for the main loop. That task calls
    // this method again, which then passes the thread test.
    if (std::this_thread::get_id() != mainThread_) {
        std::weak_ptr<bool> alive = alive_;
        dispatch_.async([this, alive, command] {
            if (!alive.expired()) otaUpdateWith(command);
        });
        return;
    }
    if (!otaDeviceRef_) return;
    const Bytes report = padded(command, kOtaReport);
    if (!otaDeviceRef_->setOutputReport(0, report)) {
        // The log shows only the first 8 bytes of the report.
        HXLog("发送数据失败： {}", dataDescription(padded(report, kPacketReport)));
        return;
    }
    HXLog("发送成功的数据： {}  leng = {}", coding::lowerHex(command), command.size());
}

void UsbManager::hidOtaUpdateBlock(OtaBlock block) {
    otaBackBlock_ = std::move(block);
}

bool UsbManager::isCurrentDecive(const DevicePtr& device) const {
    const uint16_t vendor = usbDeviceVendorID(device.get());
    const uint16_t product = usbDeviceProductID(device.get());
    // The list is fetched anew for every check. Entries that are not objects, or that lack string
    // "vid" and "pid", are skipped. With no source, only the fixed pair below matches.
    for (const nlohmann::json& entry : pidList_ ? pidList_() : std::vector<nlohmann::json>{}) {
        if (!entry.is_object()) continue;
        const auto pid = entry.find("pid");
        const auto vid = entry.find("vid");
        if (pid == entry.end() || vid == entry.end() || !pid->is_string() || !vid->is_string())
            continue;
        // hexNumber accepts "0x046a" and "046A" alike; both read as 0x46A.
        if (hexNumber(pid->get<std::string>()) == product &&
            hexNumber(vid->get<std::string>()) == vendor)
            return true;
    }
    return vendor == 0xABC8 && product == 0xCA10;
}

void UsbManager::initDeviceInfo() {
    if (!deviceRef_) return;
    const uint16_t vendor = usbDeviceVendorID(deviceRef_.get());
    const uint16_t product = usbDeviceProductID(deviceRef_.get());
    // One vendor/product pair gets its own first command; every other mouse gets 0A 04 A0.
    if (vendor == 0x1EA7 && product == 0x0066)
        sendHidData({0xB5, 0x2D, 0x00, 0x00, 0x00});
    else
        sendHidData({0x0A, 0x04, 0xA0, 0x00, 0x00});
}

int32_t UsbManager::dataInterfaceVendorId() const {
    return usbDeviceVendorID(deviceRef_.get());
}

int32_t UsbManager::dataInterfaceProductId() const {
    return usbDeviceProductID(deviceRef_.get());
}

std::optional<std::string> UsbManager::dataInterfaceText(const std::string& key) const {
    if (!deviceRef_) return std::nullopt;
    // These two keys answer from the copies taken at connection; other keys are read from the
    // device each time.
    if (key == "Manufacturer") return manufacturer_;
    if (key == "Product") return product_;
    return usbDeviceText(deviceRef_.get(), key);
}

std::string UsbManager::getManufacturerName() const {
    // Empty, as with no device, when it does not convert: no profile entry names its device so.
    return deviceRef_ ? product_.value_or("") : "";
}

}  // namespace mivora

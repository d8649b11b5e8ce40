/*
 * Handles the reports that describe the device and keeps the session's current-device record up to
 * date. Each handler builds an HXMouseInfoItem, either new or a copy of the current one, stores it
 * with setMouseInfoItem and may post notifications. setUsbAudioInputMode copies the record left by
 * the last setMouseInfo, so the deviceNum it matches comes from that information report.
 * isNewProtocol decides how getDeviceNum reads the model bytes. Over Bluetooth LE it asks the
 * peripheral's services; over USB it asks the manufacturer string. USB strings are read through
 * usbString, which returns "" when there is no data interface.
 */
#include "device/MouseInfoReports.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "core/Coding.h"
#include "core/HXUserInfoData.h"
#include "core/Log.h"
#include "core/NotificationCenter.h"
#include "device/BleLinkState.h"
#include "device/ConnectionDataManager.h"
#include "device/DataHandle.h"
#include "device/UsbLinkState.h"
#include "platform/Dispatch.h"
#include "profiles/CloudDeviceModel.h"
#include "profiles/DeviceConfigManger.h"
#include "profiles/DpiManger.h"
#include "profiles/IdentificationModel.h"
#include "profiles/LocalDeviceModel.h"

namespace mivora {

namespace {

// An information report needs 16 bytes; its serial is bytes 10 to 15.
constexpr size_t kInfoReportLength = 16;
constexpr size_t kSerialOffset = 10;
constexpr size_t kSerialLength = 6;

// Matched exactly and case-sensitively against the USB manufacturer string.
constexpr std::array<std::string_view, 6> kNewProtocolManufacturers{
    "kestor.Ltd", "Tovel.AI", "Tovel.usbAudio", "Halvix Inc.", "Tovel.TL.USB", "PLOVER"};
// Compared with each service UUID after it is upper-cased.
constexpr std::string_view kNewProtocolService = "0783FFF1-8535-B5A0-7140-A304D2495CB8";

// Only ASCII letters change; every other byte is kept as it is.
std::string upper(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

// A copy of the current record, so readers of the old one keep a consistent copy.
std::shared_ptr<HXMouseInfoItem> copyOfCurrent(HXUserInfoData& session) {
    return std::make_shared<HXMouseInfoItem>(*session.mouseInfoItem());
}

// The cloud model's list wins when it is non-empty. Otherwise the local profile's list is used,
// even an empty one. Null when neither exists.
const std::vector<IdentificationModel>* identificationEntries(HXUserInfoData& session,
                                                              DeviceConfigManger* profiles) {
    if (session.deviceModel && session.deviceModel->identification &&
        !session.deviceModel->identification->empty()) {
        return &*session.deviceModel->identification;
    }
    if (profiles) {
        auto local = profiles->localModel();
        if (local && local->identification) return &*local->identification;
    }
    return nullptr;
}

// Hexadecimal text with or without "0x", read up to the first character that is not a digit.
int64_t hexValue(const std::string& text) {
    // strtoul in base 16 accepts a "0x" prefix: "0x1EA7" gives 7847, and text that does not parse
    // gives 0.
    return static_cast<int64_t>(std::strtoul(text.c_str(), nullptr, 16));
}

}  // namespace

MouseInfoReports::MouseInfoReports(HXUserInfoData& session, NotificationCenter& center,
                                   Dispatch* dispatch, DpiManger* dpi, DeviceConfigManger* profiles,
                                   UsbLinkState* usb, BleLinkState* ble)
    : session_(session),
      center_(center),
      dispatch_(dispatch),
      dpi_(dpi),
      profiles_(profiles),
      usb_(usb),
      ble_(ble) {}

MouseInfoReports& MouseInfoReports::sharedMouseInfoReports() {
    static MouseInfoReports* shared = new MouseInfoReports(
        HXUserInfoData::sharedHXUserInfoData(), NotificationCenter::defaultCenter(), nullptr,
        &DpiManger::sharedDpiManger(), &DeviceConfigManger::sharedDeviceConfigManger());
    return *shared;
}

// True only while a data interface is held and both its ids match the receiver's.
bool MouseInfoReports::isTarnik() {
    return usb_ && usb_->hasDataInterface() && usb_->dataInterfaceVendorId() == kReceiverVendorId &&
           usb_->dataInterfaceProductId() == kReceiverProductId;
}

void MouseInfoReports::setTarNikMouseInfo(const Bytes& data) {
    // Byte 7 must be 0x40. Bytes 2 to 7 of 11 22 33 44 55 40 give "55443322-4055".
    if (data.size() < 8 || data[7] != 0x40) return;
    std::string text = upper(coding::lowerHex(Bytes{data[5], data[4], data[3], data[2]}) + "-" +
                             coding::lowerHex(Bytes{data[7], data[6]}));
    auto item = copyOfCurrent(session_);
    item->sn = text;
    HXLog(">>> SN ：{}", text);
    item->deviceNum = kReceiverDeviceNum;
    session_.setMouseInfoItem(item);

    // The keyboard notification is posted now and the refresh one second later. The lambda
    // captures a pointer, so center_ must outlive that delay.
    center_.post("KeyboardEventNotification");
    NotificationCenter* center = &center_;
    Dispatch& dispatch = dispatch_ ? *dispatch_ : Dispatch::shared();
    dispatch.after(1.0, [center] { center->post("RefreshViewNotification"); });
}

void MouseInfoReports::setMouseInfo(const Bytes& data, bool isBooth) {
    HXLog("设备信息：{}", coding::lowerHex(data));
    // The report is logged before any checks. Reports that are all zero, under 16 bytes or have a
    // zero serial leave the current record as it was.
    if (isDataAllZeros(data) || data.size() < kInfoReportLength) return;
    Bytes serial(data.begin() + kSerialOffset, data.begin() + kSerialOffset + kSerialLength);
    if (isDataAllZeros(serial)) return;

    auto item = std::make_shared<HXMouseInfoItem>();
    // Only logged, never stored; byte 1 equal to 0x05 reads as 5, so the device counts as
    // connected.
    bool connected = ConnectionDataManager::keyCodeOfByte(data[1]) != 0;
    HXLog(">>> byte[01]设备：{}", connected ? "已连接" : "未连接");
    // Bit 2 of byte 1.
    item->isOpenDownUrl = (data[1] & 0x04) != 0;
    HXLog(">>> byte[01]长按是否下载：{}", item->isOpenDownUrl ? "可以下载" : "不可以");
    item->power = data[3];
    HXLog(">> byte[03]设备电量：{:.2f} %", item->power);
    item->dpi = data[4];
    HXLog(">> byte[04]设备dpi：{}", item->dpi);
    // The low nibble of byte 7 also picks the DPI table.
    item->type = data[7] & 0x0F;
    HXLog(">> byte[07]设备光电ic：{}", item->type);
    if (dpi_) dpi_->setMouseDpiArrayWithType(item->type);
    item->deviceNum = getDeviceNum(data, isBooth);
    HXLog(">> byte[09]设备型号：{}", item->deviceNum);
    item->softwareVersion = std::to_string(data[8]);
    HXLog(">> byte[08]固件版本：{}", data[8]);
    item->sn = handle::getSN(serial);
    HXLog(">>> SN ：{}", *item->sn);
    // SendDataManage chooses the link by this value: 1 for USB, 2 for Bluetooth LE.
    item->deviceConnectionMode = isBooth ? 2 : 1;

    // Read before the record is replaced: a device already present gets a power refresh, a new one
    // gets a view refresh.
    bool had = session_.mouseInfoItem()->hasDevice();
    session_.setMouseInfoItem(item);
    center_.post(had ? "RefreshPowerNotification" : "RefreshViewNotification");
}

void MouseInfoReports::setUsbAudioInputMode(bool isBooth) {
    // USB only; Bluetooth LE reports, or no held interface, leave the record unchanged.
    if (!usb_ || !usb_->hasDataInterface() || isBooth) return;
    auto item = copyOfCurrent(session_);
    item->vid = static_cast<uint16_t>(usb_->dataInterfaceVendorId());
    item->pid = static_cast<uint16_t>(usb_->dataInterfaceProductId());
    std::optional<std::string> name = usbString("Product");
    // The default is 1; it becomes 6 when any entry matches pid, vid, model, rawdata and the
    // Product name. A Product name that failed to convert matches nothing.
    item->devieType = 1;

    if (const auto* entries = identificationEntries(session_, profiles_)) {
        // Every entry is looked at; a later match only repeats the result.
        for (const IdentificationModel& entry : *entries) {
            if (!entry.pid || !entry.vid || !entry.model) continue;
            // The model text is read in decimal and compared with the deviceNum that the last
            // information report stored.
            if (hexValue(*entry.pid) == item->pid && hexValue(*entry.vid) == item->vid &&
                std::strtoll(entry.model->c_str(), nullptr, 10) == item->deviceNum &&
                entry.rawdata && name && entry.name == *name) {
                item->devieType = 6;
                HXLog("mic rowdata");
            }
        }
    }
    session_.setMouseInfoItem(item);
}

std::string MouseInfoReports::getManufacturer() {
    return usbString("Manufacturer").value_or("");
}

std::string MouseInfoReports::getProduct() {
    return usbString("Product").value_or("");
}

bool MouseInfoReports::isNewProtocol(bool isBooth) {
    // Bluetooth LE: a matching service UUID is enough; otherwise the link's isNewAgreement
    // decides.
    if (isBooth) {
        if (!ble_) return false;
        for (const std::string& uuid : ble_->peripheralServiceUUIDs()) {
            if (upper(uuid) == kNewProtocolService) return true;
        }
        return ble_->isNewAgreement();
    }
    std::string manufacturer = getManufacturer();
    return std::find(kNewProtocolManufacturers.begin(), kNewProtocolManufacturers.end(),
                     manufacturer) != kNewProtocolManufacturers.end();
}

int64_t MouseInfoReports::getDeviceNum(const Bytes& data, bool isBooth) {
    if (data.size() < 10) return 0;
    // New protocol: byte 6 is the low byte and byte 9 the high one, so 0x34 and 0x01 give 308.
    // Otherwise byte 9 0xC3 and byte 7 0x52 give 192 + 5 = 197.
    if (isNewProtocol(isBooth)) return data[6] + 256 * int64_t{data[9]};
    return (data[9] & 0xF0) + (data[7] & 0xF0) / 16;
}

int32_t MouseInfoReports::getDataIntValue(const Bytes& data) {
    return data.empty() ? 0 : data[0];
}

bool MouseInfoReports::isDataAllZeros(const Bytes& data) {
    // all_of on an empty vector is true, so empty data counts as all zeros.
    return std::all_of(data.begin(), data.end(), [](uint8_t b) { return b == 0; });
}

std::optional<std::string> MouseInfoReports::usbString(const char* key) {
    // With no interface this is an empty string, not none, so both getters return "".
    if (!usb_ || !usb_->hasDataInterface()) return std::string();
    return usb_->dataInterfaceText(key);
}

}  // namespace mivora

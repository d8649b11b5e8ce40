#include "platform/linux/LinuxHidBackend.h"

#include <libudev.h>

#include <cstring>

#include "core/Log.h"
#include "platform/Dispatch.h"

namespace mivora {

namespace {

std::optional<std::string> text(const char* value) {
    if (!value || !*value) return std::nullopt;
    return std::string(value);
}

}  // namespace

LinuxHidBackend::LinuxHidBackend(Dispatch& dispatch) : dispatch_(dispatch) {}

LinuxHidBackend::~LinuxHidBackend() {
    if (watch_.connected()) watch_.disconnect();
    if (monitor_) udev_monitor_unref(monitor_);
    if (udev_) udev_unref(udev_);
}

void LinuxHidBackend::start(DeviceCallback matched, DeviceCallback removed) {
    table_ = std::make_unique<HidrawNodeTable>(&HidrawDevice::probe, std::move(matched),
                                               std::move(removed));
    udev_ = udev_new();
    if (!udev_) {
        HXLog("udev is not available: no USB device will be seen");
        return;
    }
    // The monitor listens before the enumeration, so nothing plugged in between is missed.
    monitor_ = udev_monitor_new_from_netlink(udev_, "udev");
    if (monitor_ &&
        udev_monitor_filter_add_match_subsystem_devtype(monitor_, "hidraw", nullptr) == 0 &&
        udev_monitor_enable_receiving(monitor_) == 0) {
        watch_ = Glib::signal_io().connect(sigc::mem_fun(*this, &LinuxHidBackend::onMonitor),
                                           udev_monitor_get_fd(monitor_),
                                           Glib::IO_IN | Glib::IO_HUP | Glib::IO_ERR);
    } else {
        HXLog("udev monitor is not available: USB devices plugged in later will not be seen");
    }
    std::weak_ptr<bool> alive = alive_;
    dispatch_.async([this, alive] {
        if (!alive.expired()) enumerate();
    });
}

HidrawNode LinuxHidBackend::nodeOf(udev_device* device) {
    HidrawNode node;
    if (const char* syspath = udev_device_get_syspath(device)) node.syspath = syspath;
    if (const char* devnode = udev_device_get_devnode(device)) node.devnode = devnode;
    if (udev_device* usb =
            udev_device_get_parent_with_subsystem_devtype(device, "usb", "usb_device")) {
        node.manufacturer = text(udev_device_get_sysattr_value(usb, "manufacturer"));
        node.product = text(udev_device_get_sysattr_value(usb, "product"));
        node.serialNumber = text(udev_device_get_sysattr_value(usb, "serial"));
    } else if (udev_device* hid =
                   udev_device_get_parent_with_subsystem_devtype(device, "hid", nullptr)) {
        node.product = text(udev_device_get_property_value(hid, "HID_NAME"));
        node.serialNumber = text(udev_device_get_property_value(hid, "HID_UNIQ"));
    }
    return node;
}

void LinuxHidBackend::enumerate() {
    udev_enumerate* enumerate = udev_enumerate_new(udev_);
    if (!enumerate) return;
    udev_enumerate_add_match_subsystem(enumerate, "hidraw");
    udev_enumerate_scan_devices(enumerate);
    udev_list_entry* entry = nullptr;
    udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(enumerate)) {
        udev_device* device = udev_device_new_from_syspath(udev_, udev_list_entry_get_name(entry));
        if (!device) continue;
        table_->added(nodeOf(device));
        udev_device_unref(device);
    }
    udev_enumerate_unref(enumerate);
}

bool LinuxHidBackend::onMonitor(Glib::IOCondition condition) {
    if (condition & (Glib::IO_HUP | Glib::IO_ERR)) {
        // A broken socket would wake the loop for ever; hot-plug ends here, the rest goes on.
        HXLog("udev monitor failed: USB devices plugged in later will not be seen");
        return false;
    }
    udev_device* device = udev_monitor_receive_device(monitor_);
    if (!device) return true;
    const char* action = udev_device_get_action(device);
    if (action && std::strcmp(action, "add") == 0) {
        table_->added(nodeOf(device));
    } else if (action && std::strcmp(action, "remove") == 0) {
        if (const char* syspath = udev_device_get_syspath(device)) table_->removed(syspath);
    }
    udev_device_unref(device);
    return true;
}

}  // namespace mivora

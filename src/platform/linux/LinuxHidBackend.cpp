/*
 * Feeds hidraw nodes from udev into a HidrawNodeTable. UdevSource wraps libudev for the initial
 * listing, a netlink monitor of hidraw events, and the socket's pending error.
 * LinuxHidBackend::start creates the table, starts the monitor with a main-loop watch, and defers
 * the first enumeration through Dispatch. monitorReady then routes add and remove events to the
 * table, re-lists everything on overrun, and stops watching on any other failure.
 */
#include "platform/linux/LinuxHidBackend.h"

#include <libudev.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

#include "core/Log.h"
#include "platform/Dispatch.h"

namespace mivora {

namespace {

// Null and empty strings both become none, so missing sysfs values and blank ones look the same.
std::optional<std::string> text(const char* value) {
    if (!value || !*value) return std::nullopt;
    return std::string(value);
}

class UdevSource : public HidrawSource {
  public:
    // If udev_new fails, every method below returns its empty answer: -1, none or 0.
    UdevSource() : udev_(udev_new()) {
        if (!udev_) HXLog("udev is not available: no USB device will be seen");
    }
    ~UdevSource() override {
        if (monitor_) udev_monitor_unref(monitor_);
        if (udev_) udev_unref(udev_);
    }

    int startMonitor() override {
        if (!udev_) return -1;
        monitor_ = udev_monitor_new_from_netlink(udev_, "udev");
        // Only the hidraw subsystem is matched, so the monitor never wakes for other devices.
        if (!monitor_ ||
            udev_monitor_filter_add_match_subsystem_devtype(monitor_, "hidraw", nullptr) != 0 ||
            udev_monitor_enable_receiving(monitor_) != 0)
            return -1;
        return udev_monitor_get_fd(monitor_);
    }

    std::optional<Event> receive() override {
        if (!monitor_) return std::nullopt;
        udev_device* device = udev_monitor_receive_device(monitor_);
        if (!device) return std::nullopt;
        // A missing action becomes an empty string, which monitorReady ignores.
        Event event{text(udev_device_get_action(device)).value_or(""), nodeOf(device)};
        udev_device_unref(device);
        return event;
    }

    // Reading SO_ERROR also clears it. A failing getsockopt reports its own errno instead.
    int takeError() override {
        if (!monitor_) return 0;
        int error = 0;
        socklen_t size = sizeof error;
        if (getsockopt(udev_monitor_get_fd(monitor_), SOL_SOCKET, SO_ERROR, &error, &size) != 0)
            return errno;
        return error;
    }

    std::optional<std::vector<HidrawNode>> enumerate() override {
        if (!udev_) return std::nullopt;
        udev_enumerate* enumerate = udev_enumerate_new(udev_);
        if (!enumerate) return std::nullopt;
        std::vector<HidrawNode> nodes;
        udev_enumerate_add_match_subsystem(enumerate, "hidraw");
        udev_enumerate_scan_devices(enumerate);
        udev_list_entry* entry = nullptr;
        // A node that disappears between the scan and this lookup is skipped.
        udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(enumerate)) {
            udev_device* device =
                udev_device_new_from_syspath(udev_, udev_list_entry_get_name(entry));
            if (!device) continue;
            nodes.push_back(nodeOf(device));
            udev_device_unref(device);
        }
        udev_enumerate_unref(enumerate);
        return nodes;
    }

  private:
    // USB parents give the manufacturer, product and serial attributes. Other HID parents give
    // only HID_NAME and HID_UNIQ. libudev ties parent devices to the child, so only the child is
    // unreffed by the callers.
    static HidrawNode nodeOf(udev_device* device) {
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

    udev* udev_ = nullptr;
    udev_monitor* monitor_ = nullptr;
};

}  // namespace

std::unique_ptr<HidrawSource> LinuxHidBackend::udevSource() {
    return std::make_unique<UdevSource>();
}

// Production wiring: the libudev source and the real hidraw probe.
LinuxHidBackend::LinuxHidBackend(Dispatch& dispatch)
    : LinuxHidBackend(dispatch, udevSource(), &HidrawDevice::probe) {}

LinuxHidBackend::LinuxHidBackend(Dispatch& dispatch, std::unique_ptr<HidrawSource> source,
                                 Prober prober)
    : dispatch_(dispatch), source_(std::move(source)), prober_(std::move(prober)) {}

LinuxHidBackend::~LinuxHidBackend() {
    // A connected watch would call monitorReady on a destroyed object, so it is cut here.
    if (watch_.connected()) watch_.disconnect();
}

void LinuxHidBackend::start(DeviceCallback matched, DeviceCallback removed) {
    // The table must exist before the watch can fire, because monitorReady returns false while
    // table_ is null.
    table_ = std::make_unique<HidrawNodeTable>(prober_, std::move(matched), std::move(removed));
    // The monitor listens before the enumeration, so nothing plugged in between is missed.
    const int fd = source_->startMonitor();
    if (fd >= 0) {
        watch_ = Glib::signal_io().connect(sigc::mem_fun(*this, &LinuxHidBackend::monitorReady),
                                           fd, Glib::IO_IN | Glib::IO_HUP | Glib::IO_ERR);
    } else {
        HXLog("udev monitor is not available: USB devices plugged in later will not be seen");
    }
    // alive_ dies with the backend, so a deferred enumeration that runs after destruction does
    // nothing.
    std::weak_ptr<bool> alive = alive_;
    dispatch_.async([this, alive] {
        if (!alive.expired()) enumerate();
    });
}

void LinuxHidBackend::enumerate() {
    // If udev cannot be asked, the table is left unchanged.
    if (auto nodes = source_->enumerate()) table_->update(*nodes);
}

bool LinuxHidBackend::monitorReady(Glib::IOCondition condition) {
    if (!table_) return false;
    // IO_ERR is checked before IO_HUP, so an overrun reported together with a hang-up is still
    // handled as an overrun.
    if (condition & Glib::IO_ERR) {
        const int error = source_->takeError();
        if (error != ENOBUFS) {
            // A broken socket would wake the loop for ever; hot-plug ends here, the rest goes on.
            HXLog("udev monitor failed ({}): USB devices plugged in later will not be seen",
                  error ? std::strerror(error) : "unknown error");
            return false;
        }
        // Events were lost in a burst; the nodes attached now say what they were.
        HXLog("udev monitor overrun: listing the hidraw nodes again");
        // update() removes nodes that vanished during the burst and probes those that appeared.
        // Nodes still present keep their objects.
        enumerate();
        return true;
    }
    if (condition & Glib::IO_HUP) {
        HXLog("udev monitor closed: USB devices plugged in later will not be seen");
        return false;
    }
    std::optional<HidrawSource::Event> event = source_->receive();
    // Returning true keeps watching even when nothing could be read.
    if (!event) return true;
    // Any other action, such as a change event, is ignored.
    if (event->action == "add") {
        table_->added(event->node);
    } else if (event->action == "remove") {
        table_->removed(event->node.syspath);
    }
    return true;
}

}  // namespace mivora

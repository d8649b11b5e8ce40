#pragma once

#include <glibmm/main.h>

#include <memory>

#include "platform/HidBackend.h"
#include "platform/linux/HidrawNodeTable.h"

struct udev;
struct udev_monitor;
struct udev_device;

namespace mivora {

class Dispatch;

// Every hidraw node through libudev: the nodes attached at start, then arrivals and removals
// from a udev monitor watched on the main loop.
class LinuxHidBackend : public HidBackend {
  public:
    explicit LinuxHidBackend(Dispatch& dispatch);
    ~LinuxHidBackend() override;
    LinuxHidBackend(const LinuxHidBackend&) = delete;
    LinuxHidBackend& operator=(const LinuxHidBackend&) = delete;

    // Nodes already attached are reported once the main loop runs.
    void start(DeviceCallback matched, DeviceCallback removed) override;

  private:
    static HidrawNode nodeOf(udev_device* device);
    void enumerate();
    bool onMonitor(Glib::IOCondition condition);

    Dispatch& dispatch_;
    udev* udev_ = nullptr;
    udev_monitor* monitor_ = nullptr;
    sigc::connection watch_;
    std::unique_ptr<HidrawNodeTable> table_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace mivora

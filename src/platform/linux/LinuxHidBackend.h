#pragma once

#include <glibmm/main.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/HidBackend.h"
#include "platform/linux/HidrawNodeTable.h"

namespace mivora {

class Dispatch;

// What the backend needs of udev: the hidraw nodes attached now and a monitor of arrivals and
// removals. The real one wraps libudev; tests hand in their own.
class HidrawSource {
  public:
    struct Event {
        std::string action;  // "add", "remove", ...
        HidrawNode node;
    };
    virtual ~HidrawSource() = default;
    // Starts listening; the descriptor to watch, or -1 when there is no monitor.
    virtual int startMonitor() = 0;
    // The next event, none when nothing could be read.
    virtual std::optional<Event> receive() = 0;
    // Reads and clears the monitor socket's pending error (0 when none).
    virtual int takeError() = 0;
    // Every hidraw node attached now; none when udev cannot be asked.
    virtual std::optional<std::vector<HidrawNode>> enumerate() = 0;
};

// Every hidraw node through udev: the nodes attached at start, then arrivals and removals from
// the monitor, watched on the main loop. When the monitor overflows (a burst of events the
// socket could not hold), the nodes are listed again and the table brought up to date.
class LinuxHidBackend : public HidBackend {
  public:
    using Prober = HidrawNodeTable::Prober;

    explicit LinuxHidBackend(Dispatch& dispatch);
    LinuxHidBackend(Dispatch& dispatch, std::unique_ptr<HidrawSource> source, Prober prober);
    ~LinuxHidBackend() override;
    LinuxHidBackend(const LinuxHidBackend&) = delete;
    LinuxHidBackend& operator=(const LinuxHidBackend&) = delete;

    // Nodes already attached are reported once the main loop runs.
    void start(DeviceCallback matched, DeviceCallback removed) override;

    // The monitor's descriptor is ready with this condition; answers whether to keep watching.
    // Called by the main-loop watch.
    bool monitorReady(Glib::IOCondition condition);

    // The libudev source.
    static std::unique_ptr<HidrawSource> udevSource();

  private:
    void enumerate();

    Dispatch& dispatch_;
    std::unique_ptr<HidrawSource> source_;
    Prober prober_;
    sigc::connection watch_;
    std::unique_ptr<HidrawNodeTable> table_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace mivora

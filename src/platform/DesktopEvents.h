#pragma once

#include <functional>
#include <string>

#include "platform/InputMonitor.h"

namespace mivora {

// What changes around the application's windows: a switch to another virtual desktop and a
// change of the monitors. Handlers run on the main loop and may drop any subscription, their
// own included.
class DesktopEvents {
  public:
    using Subscription = InputMonitor::Subscription;
    // Gets a short text saying what changed, for the log.
    using Handler = std::function<void(const std::string& what)>;

    virtual ~DesktopEvents() = default;

    // Another desktop is shown: the root window's _NET_CURRENT_DESKTOP took a new value (a
    // notice that leaves it as it was is no switch). Empty without a display.
    virtual Subscription watchDesktopSwitch(Handler handler) = 0;
    // A monitor came or went, or the monitors' frames or scales changed. Empty without a
    // display.
    virtual Subscription watchScreenChange(Handler handler) = 0;

    // The process-wide instance: GDK's display unless a test installed its own.
    static DesktopEvents& shared();
    static void setShared(DesktopEvents* events);
};

}  // namespace mivora

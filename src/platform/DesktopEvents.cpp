#include "platform/DesktopEvents.h"

#include <atomic>

#include "platform/linux/GdkDesktopEvents.h"

namespace mivora {

namespace {
std::atomic<DesktopEvents*> installed{nullptr};
}

DesktopEvents& DesktopEvents::shared() {
    if (DesktopEvents* e = installed.load()) return *e;
    static GdkDesktopEvents gdk;
    return gdk;
}

void DesktopEvents::setShared(DesktopEvents* events) {
    installed.store(events);
}

}  // namespace mivora

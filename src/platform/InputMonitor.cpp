#include "platform/InputMonitor.h"

#include <atomic>

#include "platform/linux/X11InputMonitor.h"

namespace mivora {

namespace {
std::atomic<InputMonitor*> installed{nullptr};
}

InputMonitor& InputMonitor::shared() {
    if (InputMonitor* p = installed.load()) return *p;
    static X11InputMonitor instance;
    return instance;
}

void InputMonitor::setShared(InputMonitor* inputMonitor) {
    installed.store(inputMonitor);
}

}  // namespace mivora

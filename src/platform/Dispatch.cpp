#include "platform/Dispatch.h"

#include "platform/linux/GLibDispatch.h"

namespace mivora {

namespace {
std::atomic<Dispatch*> installed{nullptr};
}

Dispatch& Dispatch::shared() {
    if (Dispatch* d = installed.load()) return *d;
    static GLibDispatch* glib = new GLibDispatch();  // lives as long as its detached workers
    return *glib;
}

void Dispatch::setShared(Dispatch* d) {
    installed.store(d);
}

}  // namespace mivora

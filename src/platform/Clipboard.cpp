/*
 * Hands out the clipboard set through setShared, else a GTK pasteboard built on first use;
 * setShared(nullptr) goes back to the GTK pasteboard.
 */
#include "platform/Clipboard.h"

#include <atomic>

#include "platform/linux/GtkPasteboard.h"

namespace mivora {

namespace {
std::atomic<Clipboard*> installed{nullptr};
}

Clipboard& Clipboard::shared() {
    if (Clipboard* p = installed.load()) return *p;
    static GtkPasteboard instance;
    return instance;
}

void Clipboard::setShared(Clipboard* clipboard) {
    installed.store(clipboard);
}

}  // namespace mivora

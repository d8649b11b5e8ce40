/*
 * Watches an X11 root window for workspace switches and a GDK display for monitor and screen-size
 * changes, passing each to its subscribed handlers. watchRoot selects property changes on the root
 * window and compares each new _NET_CURRENT_DESKTOP value with the last one read; watchMonitors
 * connects four display and screen signals. Each is set up on its first subscription and kept
 * until destruction. alive_ is shared with every Subscription, so ending one after this object is
 * gone does nothing.
 */
#include "platform/linux/GdkDesktopEvents.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>

#include <fmt/format.h>

#include "core/Log.h"

namespace mivora {

namespace {

// Log text; an unknown desktop shows as "none".
std::string text(const std::optional<long>& desktop) {
    return desktop ? std::to_string(*desktop) : std::string("none");
}

// Sees every X event on the root window, passes on only PropertyNotify, and lets each event
// continue to GDK.
GdkFilterReturn rootFilter(GdkXEvent* raw, GdkEvent*, gpointer data) {
    auto* self = static_cast<GdkDesktopEvents*>(data);
    const auto* event = static_cast<XEvent*>(raw);
    if (event->type == PropertyNotify) self->propertyNotified(event->xproperty.atom);
    return GDK_FILTER_CONTINUE;
}

}  // namespace

GdkDesktopEvents::~GdkDesktopEvents() {
    *alive_ = false;
    if (!display_ || gdk_display_is_closed(display_)) return;
    for (const auto& [instance, id] : signals_) g_signal_handler_disconnect(instance, id);
    if (root_) gdk_window_remove_filter(root_, rootFilter, this);
}

bool GdkDesktopEvents::watchRoot() {
    if (root_) return true;
    GdkDisplay* display = gdk_display_get_default();
    // Displays other than X11 have no root window property to read, so switches are not watched
    // there.
    if (!display || !GDK_IS_X11_DISPLAY(display)) return false;
    display_ = display;
    root_ = gdk_screen_get_root_window(gdk_display_get_default_screen(display));
    atom_ = gdk_x11_get_xatom_by_name_for_display(display, "_NET_CURRENT_DESKTOP");
    // Added to what this connection selects on the root window: GDK's own mask, and whatever
    // was selected without it, are kept.
    Display* xdisplay = gdk_x11_display_get_xdisplay(display);
    const Window xroot = gdk_x11_window_get_xid(root_);
    // X errors from the queries and the selection below are trapped and ignored.
    gdk_x11_display_error_trap_push(display);
    XWindowAttributes before{};
    const bool known = XGetWindowAttributes(xdisplay, xroot, &before);
    gdk_window_set_events(root_, GdkEventMask(gdk_window_get_events(root_) |
                                              GDK_PROPERTY_CHANGE_MASK));
    XWindowAttributes after{};
    // Selects the union of both reads plus PropertyChangeMask; if the first read failed, only
    // GDK's own mask change applies.
    if (known && XGetWindowAttributes(xdisplay, xroot, &after))
        XSelectInput(xdisplay, xroot,
                     before.your_event_mask | after.your_event_mask | PropertyChangeMask);
    gdk_x11_display_error_trap_pop_ignored(display);
    gdk_window_add_filter(root_, rootFilter, this);
    // Baseline for the first comparison in propertyNotified.
    desktop_ = readDesktop();
    return true;
}

std::optional<long> GdkDesktopEvents::readDesktop() const {
    Display* xdisplay = gdk_x11_display_get_xdisplay(display_);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    gdk_x11_display_error_trap_push(display_);
    // Asks for one 32-bit CARDINAL item; any other type, format or count leaves the value empty.
    const int status = XGetWindowProperty(xdisplay, gdk_x11_window_get_xid(root_), atom_, 0, 1,
                                          False, XA_CARDINAL, &type, &format, &count, &after,
                                          &data);
    gdk_x11_display_error_trap_pop_ignored(display_);
    std::optional<long> value;
    if (status == Success && type == XA_CARDINAL && format == 32 && count == 1 && data)
        value = *reinterpret_cast<const long*>(data);  // Xlib hands 32-bit items as longs
    if (data) XFree(data);
    return value;
}

void GdkDesktopEvents::propertyNotified(unsigned long atom) {
    if (atom != atom_) return;
    const auto now = readDesktop();
    // A deleted property shows no other desktop; one set again to its old value is no switch.
    if (!now || now == desktop_) return;
    const std::string what = fmt::format("_NET_CURRENT_DESKTOP {} -> {}", text(desktop_), *now);
    desktop_ = now;
    notify(switches_, what);
}

void GdkDesktopEvents::screenSignal(void* self, const char* what) {
    auto* events = static_cast<GdkDesktopEvents*>(self);
    notify(events->screens_, what);
}

bool GdkDesktopEvents::watchMonitors() {
    // A non-empty list means the signals are already connected.
    if (!signals_.empty()) return true;
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return false;
    display_ = display;
    GdkScreen* screen = gdk_display_get_default_screen(display);
    // Each connection is kept with its instance so the destructor can disconnect it.
    const auto connect = [&](gpointer instance, const char* signal, GCallback callback) {
        signals_.emplace_back(instance, g_signal_connect(instance, signal, callback, this));
    };
    // Unary plus makes the captureless lambda a plain function pointer that G_CALLBACK can cast.
    connect(display, "monitor-added", G_CALLBACK(+[](GdkDisplay*, GdkMonitor*, gpointer self) {
                screenSignal(self, "monitor-added");
            }));
    connect(display, "monitor-removed",
            G_CALLBACK(+[](GdkDisplay*, GdkMonitor*, gpointer self) {
                screenSignal(self, "monitor-removed");
            }));
    connect(screen, "monitors-changed", G_CALLBACK(+[](GdkScreen*, gpointer self) {
                screenSignal(self, "monitors-changed");
            }));
    connect(screen, "size-changed", G_CALLBACK(+[](GdkScreen*, gpointer self) {
                screenSignal(self, "size-changed");
            }));
    return true;
}

DesktopEvents::Subscription GdkDesktopEvents::add(Handlers& handlers, Handler handler) {
    // Ids only increase, so ending an old subscription never removes a newer handler.
    const uint64_t id = nextId_++;
    handlers[id] = std::make_shared<Handler>(std::move(handler));
    // Holds a reference to the map and the shared alive flag; once this object is destroyed it
    // does nothing.
    return Subscription([&handlers, alive = alive_, id] {
        if (*alive) handlers.erase(id);
    });
}

void GdkDesktopEvents::notify(Handlers& handlers, const std::string& what) {
    // Ids are copied first because a handler may add or end subscriptions; ones added during the
    // loop wait for the next event.
    std::vector<uint64_t> ids;
    for (const auto& [id, h] : handlers) ids.push_back(id);
    for (uint64_t id : ids) {
        const auto it = handlers.find(id);
        if (it == handlers.end()) continue;  // dropped by an earlier handler
        const auto handler = it->second;     // outlives its own subscription's end
        (*handler)(what);
    }
}

DesktopEvents::Subscription GdkDesktopEvents::watchDesktopSwitch(Handler handler) {
    // An empty subscription when watching cannot start.
    if (!watchRoot()) return {};
    return add(switches_, std::move(handler));
}

DesktopEvents::Subscription GdkDesktopEvents::watchScreenChange(Handler handler) {
    if (!watchMonitors()) return {};
    return add(screens_, std::move(handler));
}

}  // namespace mivora

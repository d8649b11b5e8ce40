#include "platform/linux/X11InputMonitor.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/keysym.h>

#include "core/Log.h"
#include "platform/linux/XDisplayConnection.h"

namespace mivora {

namespace {

// Caps Lock and Num Lock do not change a hot key: it is grabbed with each combination of them.
constexpr unsigned kLockMasks[] = {0, LockMask, Mod2Mask, LockMask | Mod2Mask};

unsigned xMask(uint32_t modifiers) {
    unsigned mask = 0;
    if (modifiers & InputMonitor::kControl) mask |= ControlMask;
    if (modifiers & InputMonitor::kShift) mask |= ShiftMask;
    if (modifiers & InputMonitor::kAlt) mask |= Mod1Mask;
    if (modifiers & InputMonitor::kSuper) mask |= Mod4Mask;
    return mask;
}

uint32_t fromXMask(unsigned mask) {
    uint32_t modifiers = 0;
    if (mask & ControlMask) modifiers |= InputMonitor::kControl;
    if (mask & ShiftMask) modifiers |= InputMonitor::kShift;
    if (mask & Mod1Mask) modifiers |= InputMonitor::kAlt;
    if (mask & Mod4Mask) modifiers |= InputMonitor::kSuper;
    return modifiers;
}

}  // namespace

X11InputMonitor::~X11InputMonitor() {
    *alive_ = false;
    if (source_) {
        g_source_destroy(source_);
        g_source_unref(source_);
    }
}

// The connection is shared with the key synthesiser, whose round trips read events into Xlib's
// queue without leaving the socket readable: the source also looks at that queue.
struct X11InputMonitor::Source {
    GSource base;
    GPollFD fd;
    X11InputMonitor* self;
    std::shared_ptr<bool>* alive;
};

namespace {

GSourceFuncs sourceFuncs() {
    GSourceFuncs f{};
    f.prepare = [](GSource*, gint* timeout) -> gboolean {
        *timeout = -1;
        Display* display = x11::connection();
        return display && XQLength(display) > 0;
    };
    f.check = [](GSource* source) -> gboolean {
        auto* s = reinterpret_cast<X11InputMonitor::Source*>(source);
        Display* display = x11::connection();
        return (s->fd.revents & G_IO_IN) || (display && XQLength(display) > 0);
    };
    f.dispatch = [](GSource* source, GSourceFunc, gpointer) -> gboolean {
        auto* s = reinterpret_cast<X11InputMonitor::Source*>(source);
        if (**s->alive) s->self->drain();
        return G_SOURCE_CONTINUE;
    };
    f.finalize = [](GSource* source) {
        delete reinterpret_cast<X11InputMonitor::Source*>(source)->alive;
    };
    return f;
}

}  // namespace

bool X11InputMonitor::ensureWatch() {
    if (source_) return true;
    Display* display = x11::connection();
    if (!display) return false;
    static GSourceFuncs funcs = sourceFuncs();
    GSource* source = g_source_new(&funcs, sizeof(Source));
    auto* s = reinterpret_cast<Source*>(source);
    s->self = this;
    s->alive = new std::shared_ptr<bool>(alive_);
    s->fd.fd = ConnectionNumber(display);
    s->fd.events = G_IO_IN;
    g_source_add_poll(source, &s->fd);
    g_source_attach(source, nullptr);
    source_ = source;
    return true;
}

void X11InputMonitor::drain() {
    Display* display = x11::connection();
    if (!display) return;
    while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        handle(&event);
    }
}

void X11InputMonitor::handle(void* raw) {
    Display* display = x11::connection();
    auto& event = *static_cast<XEvent*>(raw);
    if (event.type == KeyPress || event.type == KeyRelease) {
        const unsigned mask = event.xkey.state & (ControlMask | ShiftMask | Mod1Mask | Mod4Mask);
        KeyEvent key;
        key.keysym = static_cast<uint32_t>(
            XkbKeycodeToKeysym(display, static_cast<KeyCode>(event.xkey.keycode), 0, 0));
        key.down = event.type == KeyPress;
        key.modifiers = fromXMask(mask);
        // A handler may drop its own subscription: copy the matching handlers first.
        std::vector<KeyHandler> matching;
        for (const auto& [id, hot] : hotKeys_) {
            if (hot.keycode == event.xkey.keycode && hot.mask == mask)
                matching.push_back(hot.handler);
        }
        for (auto& h : matching) h(key);
        return;
    }
    if (event.type == GenericEvent && event.xcookie.extension == xiOpcode_ &&
        XGetEventData(display, &event.xcookie)) {
        const int type = event.xcookie.evtype;
        if (type == XI_RawKeyPress || type == XI_RawKeyRelease) {
            const auto* rawEvent = static_cast<XIRawEvent*>(event.xcookie.data);
            KeyEvent key;
            key.keysym = static_cast<uint32_t>(
                XkbKeycodeToKeysym(display, static_cast<KeyCode>(rawEvent->detail), 0, 0));
            key.down = type == XI_RawKeyPress;
            XkbStateRec state{};
            if (XkbGetState(display, XkbUseCoreKbd, &state) == Success)
                key.modifiers = fromXMask(state.mods);
            std::vector<std::shared_ptr<KeyHandler>> handlers;
            for (const auto& [id, h] : watchers_) handlers.push_back(h);
            XFreeEventData(display, &event.xcookie);
            for (auto& h : handlers) (*h)(key);
            return;
        }
        XFreeEventData(display, &event.xcookie);
    }
}

InputMonitor::Subscription X11InputMonitor::grabHotKey(uint32_t keysym, uint32_t modifiers,
                                                       KeyHandler handler) {
    Display* display = x11::connection();
    if (!display || !ensureWatch()) return {};
    const KeyCode code = XKeysymToKeycode(display, keysym);
    if (code == 0) return {};
    const unsigned mask = xMask(modifiers);
    const Window root = DefaultRootWindow(display);
    const bool ok = x11::withoutErrors([&](Display* d) {
        for (unsigned lock : kLockMasks)
            XGrabKey(d, code, mask | lock, root, False, GrabModeAsync, GrabModeAsync);
    });
    if (!ok) {
        x11::withoutErrors([&](Display* d) {
            for (unsigned lock : kLockMasks) XUngrabKey(d, code, mask | lock, root);
        });
        HXLog("the hot key {:#x} is held by another program", keysym);
        return {};
    }
    const uint64_t id = nextId_++;
    hotKeys_[id] = HotKey{code, mask, std::move(handler)};
    drain();
    auto alive = alive_;
    return Subscription([this, alive, id, code, mask, root] {
        if (!*alive) return;
        hotKeys_.erase(id);
        for (const auto& [other, hot] : hotKeys_) {
            if (hot.keycode == code && hot.mask == mask) return;  // still wanted
        }
        x11::withoutErrors([&](Display* d) {
            for (unsigned lock : kLockMasks) XUngrabKey(d, code, mask | lock, root);
        });
    });
}

void X11InputMonitor::selectRawKeys(bool on) {
    x11::withoutErrors([&](Display* d) {
        unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
        if (on) {
            XISetMask(bits, XI_RawKeyPress);
            XISetMask(bits, XI_RawKeyRelease);
        }
        XIEventMask mask{XIAllMasterDevices, static_cast<int>(sizeof bits), bits};
        XISelectEvents(d, DefaultRootWindow(d), &mask, 1);
    });
}

InputMonitor::Subscription X11InputMonitor::watchKeys(KeyHandler handler) {
    Display* display = x11::connection();
    if (!display || !ensureWatch()) return {};
    if (xiOpcode_ < 0) {
        int event = 0, error = 0, opcode = 0;
        int major = 2, minor = 0;
        if (!XQueryExtension(display, "XInputExtension", &opcode, &event, &error) ||
            XIQueryVersion(display, &major, &minor) != Success) {
            HXLog("the X server has no XInput2: global key watching is off");
            return {};
        }
        xiOpcode_ = opcode;
    }
    const uint64_t id = nextId_++;
    if (watchers_.empty()) selectRawKeys(true);
    watchers_[id] = std::make_shared<KeyHandler>(std::move(handler));
    drain();
    auto alive = alive_;
    return Subscription([this, alive, id] {
        if (!*alive) return;
        watchers_.erase(id);
        if (watchers_.empty()) selectRawKeys(false);
    });
}

}  // namespace mivora

#include "platform/linux/X11InputMonitor.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/keysym.h>
#include <gdk/gdk.h>
#include <gtk/gtk.h>

#include <optional>
#include <utility>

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
    if (gdkHandlerSet_) {
        gdk_event_handler_set([](GdkEvent* event, gpointer) { gtk_main_do_event(event); }, nullptr,
                              nullptr);
    }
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
    if (event.type == MappingNotify) {
        if (event.xmapping.request == MappingPointer)
            buttonMapStale_ = true;
        else
            XRefreshKeyboardMapping(&event.xmapping);
        return;
    }
    const auto& xi = x11::xinput();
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
    if (event.type == GenericEvent && xi && event.xcookie.extension == xi->opcode &&
        XGetEventData(display, &event.xcookie)) {
        const int type = event.xcookie.evtype;
        if (type == XI_RawButtonPress || type == XI_RawButtonRelease) {
            const auto* rawEvent = static_cast<XIRawEvent*>(event.xcookie.data);
            const auto button = static_cast<unsigned>(rawEvent->detail);
            const uint32_t time = rawEvent->time;
            // Presses that a scroll stands in for are wheel turns, not buttons.
            const bool emulated = rawEvent->flags & XIPointerEmulated;
            XFreeEventData(display, &event.xcookie);
            if (!emulated) rawButton(button, type == XI_RawButtonPress, time);
            return;
        }
        if (type == XI_RawMotion) {
            const auto* rawEvent = static_cast<XIRawEvent*>(event.xcookie.data);
            // Valuators 0 and 1 are the pointer's x and y; a wheel moves only its scroll axes.
            const auto& values = rawEvent->valuators;
            const bool moved =
                values.mask_len > 0 && (XIMaskIsSet(values.mask, 0) || XIMaskIsSet(values.mask, 1));
            const uint32_t time = rawEvent->time;
            XFreeEventData(display, &event.xcookie);
            if (moved) rawMotion(time);
            return;
        }
        if (type == XI_RawKeyPress || type == XI_RawKeyRelease) {
            const auto* rawEvent = static_cast<XIRawEvent*>(event.xcookie.data);
            KeyEvent key;
            key.keysym = static_cast<uint32_t>(
                XkbKeycodeToKeysym(display, static_cast<KeyCode>(rawEvent->detail), 0, 0));
            key.down = type == XI_RawKeyPress;
            XkbStateRec state{};
            if (XkbGetState(display, XkbUseCoreKbd, &state) == Success)
                key.modifiers = fromXMask(state.mods);
            XFreeEventData(display, &event.xcookie);
            std::vector<uint64_t> ids;
            for (const auto& [id, h] : watchers_) ids.push_back(id);
            for (uint64_t id : ids) {
                const auto it = watchers_.find(id);
                if (it == watchers_.end()) continue;  // dropped by an earlier handler
                const auto handler = it->second;
                (*handler)(key);
            }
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

namespace {

enum Raw : unsigned { kRawKeys = 1, kRawButtons = 2, kRawMotion = 4 };

}  // namespace

// One selection for keys and pointer: XISelectEvents replaces this client's earlier mask on
// the root window, so it always carries everything wanted.
void X11InputMonitor::updateSelection() {
    unsigned wanted = watchers_.empty() ? 0u : unsigned(kRawKeys);
    // Motion kinds and drag sides need the buttons too.
    if (!globalPointer_.empty()) wanted |= kRawButtons;
    Display* display = x11::connection();
    if ((wanted & kRawButtons) && !(selected_ & kRawButtons)) {
        // Buttons already held when watching begins: their drag counts as not ours.
        Window root = 0, child = 0;
        int rx = 0, ry = 0, wx = 0, wy = 0;
        unsigned state = 0;
        held_ = 0;
        if (XQueryPointer(display, DefaultRootWindow(display), &root, &child, &rx, &ry, &wx, &wy,
                          &state)) {
            if (state & Button1Mask) held_ |= 1u;
            if (state & Button2Mask) held_ |= 2u;
            if (state & Button3Mask) held_ |= 4u;
        }
        dragLocal_ = false;
    }
    if (motionWanted()) wanted |= kRawMotion;
    if (wanted == selected_) return;
    x11::withoutErrors([&](Display* d) {
        unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
        if (wanted & kRawKeys) {
            XISetMask(bits, XI_RawKeyPress);
            XISetMask(bits, XI_RawKeyRelease);
        }
        if (wanted & kRawButtons) {
            XISetMask(bits, XI_RawButtonPress);
            XISetMask(bits, XI_RawButtonRelease);
        }
        if (wanted & kRawMotion) XISetMask(bits, XI_RawMotion);
        XIEventMask mask{XIAllMasterDevices, static_cast<int>(sizeof bits), bits};
        XISelectEvents(d, DefaultRootWindow(d), &mask, 1);
    });
    selected_ = wanted;
}

// Every raw motion event wakes the main loop, which costs far more than handling it: motion is
// selected only while a watcher can get something of it. Plain moves for a watcher of them;
// drags from the press of a button whose drag someone watches, on another program's side, to
// its release (the first moves of a drag, before the selection reaches the server, are missed).
bool X11InputMonitor::motionWanted() const {
    if (wantedGlobal(kMouseMoved)) return true;
    if (!held_ || dragLocal_) return false;
    if (held_ & 1u) return wantedGlobal(kLeftMouseDragged);
    if (held_ & 4u) return wantedGlobal(kRightMouseDragged);
    return false;  // only the middle button: no kind of ours
}

InputMonitor::Subscription X11InputMonitor::watchKeys(KeyHandler handler) {
    Display* display = x11::connection();
    if (!display || !x11::xinput() || !ensureWatch()) return {};
    const uint64_t id = nextId_++;
    watchers_[id] = std::make_shared<KeyHandler>(std::move(handler));
    updateSelection();
    drain();
    auto alive = alive_;
    return Subscription([this, alive, id] {
        if (!*alive) return;
        watchers_.erase(id);
        updateSelection();
    });
}

InputMonitor::Subscription X11InputMonitor::watchPointer(uint64_t mask, PointerHandler handler) {
    Display* display = x11::connection();
    if (!display || !x11::xinput() || !ensureWatch()) return {};
    const uint64_t id = nextId_++;
    globalPointer_[id] = {mask, std::make_shared<PointerHandler>(std::move(handler))};
    updateSelection();
    drain();
    auto alive = alive_;
    return Subscription([this, alive, id] {
        if (!*alive) return;
        globalPointer_.erase(id);
        updateSelection();
    });
}

InputMonitor::Subscription X11InputMonitor::watchLocalPointer(uint64_t mask,
                                                              PointerHandler handler) {
    if (!gdk_display_get_default()) return {};
    if (!gdkHandlerSet_) {
        // gtk_init installed gtk_main_do_event; from here on every event passes through us
        // first and then on to it.
        gdk_event_handler_set(&X11InputMonitor::onGdkEvent, this, nullptr);
        gdkHandlerSet_ = true;
    }
    const uint64_t id = nextId_++;
    localPointer_[id] = {mask, std::make_shared<PointerHandler>(std::move(handler))};
    auto alive = alive_;
    return Subscription([this, alive, id] {
        if (*alive) localPointer_.erase(id);
    });
}

void X11InputMonitor::dispatch(PointerWatches& watches, const PointerEvent& event) {
    std::vector<uint64_t> ids;
    for (const auto& [id, w] : watches) {
        if (w.mask & maskOf(event.type)) ids.push_back(id);
    }
    for (uint64_t id : ids) {
        const auto it = watches.find(id);
        if (it == watches.end()) continue;  // dropped by an earlier handler
        const auto handler = it->second.handler;
        (*handler)(event);
    }
}

void X11InputMonitor::onGdkEvent(GdkEvent* event, void* data) {
    auto* self = static_cast<X11InputMonitor*>(data);
    PointerEvent e;
    bool pointer = true;
    guint button = 0;
    switch (gdk_event_get_event_type(event)) {
        case GDK_BUTTON_PRESS:
            gdk_event_get_button(event, &button);
            pointer = button == 1 || button == 3;
            e.type = button == 1 ? kLeftMouseDown : kRightMouseDown;
            break;
        case GDK_BUTTON_RELEASE:
            gdk_event_get_button(event, &button);
            pointer = button == 1 || button == 3;
            e.type = button == 1 ? kLeftMouseUp : kRightMouseUp;
            break;
        case GDK_MOTION_NOTIFY: {
            GdkModifierType state{};
            gdk_event_get_state(event, &state);
            constexpr auto kButtons = GDK_BUTTON1_MASK | GDK_BUTTON2_MASK | GDK_BUTTON3_MASK |
                                      GDK_BUTTON4_MASK | GDK_BUTTON5_MASK;
            if (state & GDK_BUTTON1_MASK)
                e.type = kLeftMouseDragged;
            else if (state & GDK_BUTTON3_MASK)
                e.type = kRightMouseDragged;
            else if (state & kButtons)
                pointer = false;  // only other buttons held: no kind of ours
            else
                e.type = kMouseMoved;
            break;
        }
        default:
            pointer = false;  // double-click events repeat a press already seen
    }
    if (pointer && !self->localPointer_.empty()) {
        gdouble x = 0, y = 0;
        gdk_event_get_root_coords(event, &x, &y);
        e.location = {x, y};
        gdk_event_get_coords(event, &x, &y);
        e.windowLocation = {x, y};
        e.window = gdk_event_get_window(event);
        e.time = gdk_event_get_time(event);
        // Handlers get a copy: none can change or keep the event GTK receives.
        dispatch(self->localPointer_, e);
    }
    gtk_main_do_event(event);
}

unsigned X11InputMonitor::logicalButton(unsigned physical) {
    if (buttonMapStale_) {
        buttonMap_.assign(256, 0);
        const int n = XGetPointerMapping(x11::connection(), buttonMap_.data(), 256);
        buttonMap_.resize(n > 0 ? size_t(n) : 0);
        buttonMapStale_ = false;
    }
    if (physical >= 1 && physical <= buttonMap_.size()) return buttonMap_[physical - 1];
    return physical;
}

bool X11InputMonitor::overOurWindows() const {
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return false;
    GdkSeat* seat = gdk_display_get_default_seat(display);
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    if (!pointer) return false;
    // A grab of ours (a menu, a drag begun in our window) sends GDK everything.
    if (gdk_display_device_is_grabbed(display, pointer)) return true;
    GdkWindow* window = gdk_device_get_window_at_position(pointer, nullptr, nullptr);
    if (!window) return false;
    const auto type = gdk_window_get_window_type(window);
    return type != GDK_WINDOW_ROOT && type != GDK_WINDOW_FOREIGN;
}

void X11InputMonitor::rawButton(unsigned physical, bool down, uint32_t time) {
    const unsigned button = logicalButton(physical);
    if (button < 1 || button > 3) return;  // wheel and extra buttons
    const unsigned bit = 1u << (button - 1);
    const bool holdBegins = down && !held_;
    if (down) {
        if (!held_) {
            dragLocal_ = overOurWindows();
            holdTime_ = time;
            holdMissedMotion_ = false;
            motionSeen_ = false;
        }
        held_ |= bit;
    } else {
        if (!held_) dragLocal_ = overOurWindows();
        const unsigned before = held_;
        held_ &= ~bit;
        if (before && !held_ && holdMissedMotion_ && !motionSeen_ && !dragLocal_)
            catchUpDrag(before, time);
    }
    const bool motionBefore = selected_ & kRawMotion;
    updateSelection();
    // Motion asked for only now, after the hold had already ended: its moves, if any, came
    // before the server heard of it.
    if (holdBegins && !motionBefore && (selected_ & kRawMotion))
        holdMissedMotion_ = releaseQueued();
    if (dragLocal_ || button == 2) return;
    if (button == 1)
        deliverGlobal(down ? kLeftMouseDown : kLeftMouseUp, time);
    else
        deliverGlobal(down ? kRightMouseDown : kRightMouseUp, time);
}

bool X11InputMonitor::releaseQueued() const {
    Display* display = x11::connection();
    const auto& xi = x11::xinput();
    if (!display || !xi) return false;
    struct Scan {
        int opcode;
        bool found;
    } scan{xi->opcode, false};
    XEvent event;
    // The predicate only looks: it takes nothing out of the queue.
    XCheckIfEvent(
        display, &event,
        [](Display*, XEvent* e, XPointer data) -> Bool {
            auto* s = reinterpret_cast<Scan*>(data);
            s->found |= e->type == GenericEvent && e->xcookie.extension == s->opcode &&
                        e->xcookie.evtype == XI_RawButtonRelease;
            return False;
        },
        reinterpret_cast<XPointer>(&scan));
    return scan.found;
}

// Raw motion is selected only at the press: a hold that had ended before the selection reached
// the server (the main loop busy for all of it) would show no drag. The server's motion history
// tells whether the pointer moved after the press's millisecond and up to the release; then the
// drag shows as one move at the release. Moves in the press's own millisecond may have come
// before it (a click while the mouse moves) and do not count.
void X11InputMonitor::catchUpDrag(unsigned held, uint32_t releaseTime) {
    const EventType type = (held & 1u) ? kLeftMouseDragged : kRightMouseDragged;
    if (!(held & 5u) || !wantedGlobal(type) || releaseTime <= holdTime_) return;
    Display* display = x11::connection();
    int count = 0;
    // From the server's first millisecond (0 would mean "now").
    XTimeCoord* history =
        XGetMotionEvents(display, DefaultRootWindow(display), 1, releaseTime, &count);
    // Where the pointer was at the press, when the history still reaches back that far.
    std::optional<std::pair<short, short>> pressedAt;
    bool moved = false;
    for (int i = 0; i < count && !moved; ++i) {
        const auto& h = history[i];
        if (h.time <= holdTime_)
            pressedAt = std::make_pair(h.x, h.y);
        else
            moved = !pressedAt || pressedAt != std::make_pair(h.x, h.y);
    }
    if (history) XFree(history);
    if (moved) deliverGlobal(type, releaseTime);
}

void X11InputMonitor::rawMotion(uint32_t time) {
    if (held_) motionSeen_ = true;
    EventType type;
    if (held_ & 1u)
        type = kLeftMouseDragged;
    else if (held_ & 4u)
        type = kRightMouseDragged;
    else if (!held_)
        type = kMouseMoved;
    else
        return;  // only the middle button held
    // The window lookup is a round trip to the server: not for every move of the desktop that
    // nobody watches (a drag monitor sees plain moves too, having asked for drags).
    if (!wantedGlobal(type)) return;
    if (held_ ? dragLocal_ : overOurWindows()) return;
    deliverGlobal(type, time);
}

bool X11InputMonitor::wantedGlobal(EventType type) const {
    for (const auto& [id, w] : globalPointer_)
        if (w.mask & maskOf(type)) return true;
    return false;
}

void X11InputMonitor::deliverGlobal(EventType type, uint32_t time) {
    if (!wantedGlobal(type)) return;
    PointerEvent e;
    e.type = type;
    e.time = time;
    auto& geometry = geometry_ ? *geometry_ : ScreenGeometry::shared();
    if (const auto at = geometry.pointerLocation()) e.location = *at;
    dispatch(globalPointer_, e);
}

}  // namespace mivora

#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

#include "platform/ScreenGeometry.h"

typedef struct _GdkWindow GdkWindow;

namespace mivora {

// Keyboard and pointer input of the whole desktop, delivered on the main loop. Keys come in two
// kinds: a hot key is taken by the application, so other programs no longer see it; a watcher
// sees every key press and release and takes nothing. Pointer events come from two sides: the
// local side sees what GDK delivers to this process's windows, before GTK handles it; the
// global side sees everything else, also while another program holds a grab. Nobody takes or
// changes a pointer event.
class InputMonitor {
  public:
    // Pointer event types. Each number is also the event's bit in an EventMask.
    enum EventType : uint8_t {
        kLeftMouseDown = 1,
        kLeftMouseUp = 2,
        kRightMouseDown = 3,
        kRightMouseUp = 4,
        kMouseMoved = 5,         // no button held
        kLeftMouseDragged = 6,   // the left button held (whatever else is)
        kRightMouseDragged = 7,  // the right button held, the left one not
    };
    enum EventMask : uint64_t {
        kLeftMouseDownMask = uint64_t{1} << kLeftMouseDown,
        kLeftMouseUpMask = uint64_t{1} << kLeftMouseUp,
        kRightMouseDownMask = uint64_t{1} << kRightMouseDown,
        kRightMouseUpMask = uint64_t{1} << kRightMouseUp,
        kMouseMovedMask = uint64_t{1} << kMouseMoved,
        kLeftMouseDraggedMask = uint64_t{1} << kLeftMouseDragged,
        kRightMouseDraggedMask = uint64_t{1} << kRightMouseDragged,
        kAnyPointerMask = 0xFE,
        kAnyMotionMask = kMouseMovedMask | kLeftMouseDraggedMask | kRightMouseDraggedMask,
    };
    static constexpr uint64_t maskOf(EventType type) { return uint64_t{1} << type; }

    struct PointerEvent {
        EventType type = kMouseMoved;
        // The pointer in ScreenGeometry's (GDK) coordinates: for global events where it is when
        // the event is delivered, for local ones where GDK says it was.
        ScreenGeometry::Point location;
        uint32_t time = 0;  // the X server's time, milliseconds
        // Local events only: the window GDK delivers to, and the pointer inside it.
        GdkWindow* window = nullptr;
        ScreenGeometry::Point windowLocation;
    };
    using PointerHandler = std::function<void(const PointerEvent&)>;

    enum Modifier : uint32_t {
        kControl = 1u << 0,
        kShift = 1u << 1,
        kAlt = 1u << 2,
        kSuper = 1u << 3,
    };
    struct KeyEvent {
        uint32_t keysym = 0;  // X keysym of the key, unshifted (XK_q, XK_Escape)
        bool down = false;
        uint32_t modifiers = 0;  // held while the event happened
    };
    using KeyHandler = std::function<void(const KeyEvent&)>;

    // Stops its hot key or watcher when destroyed. A handler may drop any subscription, its own
    // included, while it runs; a dropped handler is never called again.
    class Subscription {
      public:
        Subscription() = default;
        explicit Subscription(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
        Subscription(Subscription&& o) noexcept : cancel_(std::move(o.cancel_)) { o.cancel_ = {}; }
        Subscription& operator=(Subscription&& o) noexcept {
            if (this != &o) {
                reset();
                cancel_ = std::move(o.cancel_);
                o.cancel_ = {};
            }
            return *this;
        }
        ~Subscription() { reset(); }
        void reset() {
            if (cancel_) std::exchange(cancel_, {})();
        }
        explicit operator bool() const { return static_cast<bool>(cancel_); }

      private:
        std::function<void()> cancel_;
    };

    virtual ~InputMonitor() = default;

    // Takes keysym with exactly the given modifiers held (Caps Lock and Num Lock ignored).
    // The handler gets both its press and its release. An empty subscription when the desktop
    // refused (another program holds the key, or there is no display).
    virtual Subscription grabHotKey(uint32_t keysym, uint32_t modifiers, KeyHandler handler) = 0;
    // Every key press and release of the desktop, passed on unchanged.
    virtual Subscription watchKeys(KeyHandler handler) = 0;
    // Pointer events of the types in mask that GDK does not deliver to one of this process's
    // windows. A drag stays on the side of its press. Empty when there is no display.
    virtual Subscription watchPointer(uint64_t mask, PointerHandler handler) = 0;
    // Pointer events of the types in mask that GDK delivers to one of this process's windows,
    // seen before GTK handles them. Needs GTK initialised; empty otherwise.
    virtual Subscription watchLocalPointer(uint64_t mask, PointerHandler handler) = 0;

    static InputMonitor& shared();
    static void setShared(InputMonitor* monitor);
};

}  // namespace mivora

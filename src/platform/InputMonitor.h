#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

namespace mivora {

// Keyboard (and later pointer) input of the whole desktop, delivered on the main loop. Two
// kinds: a hot key is taken by the application, so other programs no longer see it; a watcher
// sees every key press and release and takes nothing.
class InputMonitor {
  public:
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

    // Stops its hot key or watcher when destroyed.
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

    static InputMonitor& shared();
    static void setShared(InputMonitor* monitor);
};

}  // namespace mivora

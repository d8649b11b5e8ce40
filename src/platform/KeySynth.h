#pragma once

#include <cstdint>
#include <vector>

namespace mivora {

// Synthesised key presses. There is deliberately no lone key-down: every key that goes down is
// released again by the same call, so no key is ever left held.
class KeySynth {
  public:
    // Modifiers as the application's shortcuts name them. On this desktop Command is pressed as
    // Control and Option as Alt.
    enum Modifier : uint32_t {
        kCommand = 1u << 0,
        kControl = 1u << 1,
        kOption = 1u << 2,
        kShift = 1u << 3,
    };
    // Keys are X keysyms (XK_Return, XK_v, ...).
    using Key = uint32_t;

    virtual ~KeySynth() = default;

    // Modifiers down, key down, key up, modifiers up. False when nothing could be posted.
    virtual bool press(Key key, uint32_t modifiers) = 0;
    // Modifiers down, every key down in order, a pause of pauseMs, every key up in order,
    // modifiers up.
    virtual bool pressTogether(const std::vector<Key>& keys, uint32_t modifiers, int pauseMs) = 0;

    static KeySynth& shared();
    static void setShared(KeySynth* synth);
};

}  // namespace mivora

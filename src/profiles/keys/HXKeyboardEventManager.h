#pragma once

#include <cstdint>

#include "platform/KeySynth.h"

namespace mivora {

// Synthesised shortcuts. Callers name keys by the application's key codes and modifier flags
// (Command 0x100000, Control 0x40000, Option 0x80000, Shift 0x20000); they are pressed here as
// this desktop's keys. A key that goes down always comes up again.
class HXKeyboardEventManager {
  public:
    static constexpr uint64_t kCommand = 0x100000;
    static constexpr uint64_t kControl = 0x40000;
    static constexpr uint64_t kOption = 0x80000;
    static constexpr uint64_t kShift = 0x20000;

    static HXKeyboardEventManager& sharedHXKeyboardEventManager();

    // A key-down presses and releases the key; a lone key-up has nothing left to release.
    void postKeyboardEvent(uint16_t keyCode, bool keyDown);
    void postKeyboardEvent(uint16_t keyCode, uint64_t combination, bool keyDown);

    static void simulateCombinationKeyEvent();
    static void backHome();
    static void performActionBasedOnActiveApp();
    static void switchWindow();
    static void lockScreeen();

    // The desktop's key for an application key code; 0 for a code it does not know.
    static KeySynth::Key keysymOf(uint16_t keyCode);
    static uint32_t modifiersOf(uint64_t flags);
};

// Presses the key with the flags, down then up, without the permission step.
void postKeyPressWithFlags(uint16_t keyCode, uint64_t flags);

}  // namespace mivora

#include "platform/linux/XTestKeySynth.h"

#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <unistd.h>

#include "core/Log.h"
#include "platform/linux/XDisplayConnection.h"

namespace mivora {

namespace {

bool hasXTest(Display* display) {
    static int answer = -1;
    if (answer < 0) {
        int event = 0, error = 0, major = 0, minor = 0;
        answer = XTestQueryExtension(display, &event, &error, &major, &minor) ? 1 : 0;
        if (!answer) HXLog("the X server has no XTest extension: no synthesised keys");
    }
    return answer == 1;
}

std::vector<KeyCode> modifierCodes(Display* display, uint32_t modifiers) {
    std::vector<KeyCode> codes;
    // Command is this desktop's Control, Option its Alt.
    if (modifiers & (KeySynth::kCommand | KeySynth::kControl))
        codes.push_back(XKeysymToKeycode(display, XK_Control_L));
    if (modifiers & KeySynth::kOption) codes.push_back(XKeysymToKeycode(display, XK_Alt_L));
    if (modifiers & KeySynth::kShift) codes.push_back(XKeysymToKeycode(display, XK_Shift_L));
    return codes;
}

}  // namespace

bool XTestKeySynth::press(Key key, uint32_t modifiers) {
    return pressTogether({key}, modifiers, 0);
}

bool XTestKeySynth::pressTogether(const std::vector<Key>& keys, uint32_t modifiers, int pauseMs) {
    Display* display = x11::connection();
    if (!display || !hasXTest(display) || keys.empty()) return false;
    std::vector<KeyCode> codes;
    for (Key key : keys) {
        const KeyCode code = XKeysymToKeycode(display, key);
        if (code == 0) {
            HXLog("no key for keysym {:#x}", key);
            return false;
        }
        codes.push_back(code);
    }
    const auto mods = modifierCodes(display, modifiers);
    // Every key that goes down here comes up again before returning, in reverse order.
    for (KeyCode m : mods) XTestFakeKeyEvent(display, m, True, CurrentTime);
    for (KeyCode c : codes) XTestFakeKeyEvent(display, c, True, CurrentTime);
    if (pauseMs > 0) {
        XFlush(display);
        usleep(static_cast<useconds_t>(pauseMs) * 1000);
    }
    for (KeyCode c : codes) XTestFakeKeyEvent(display, c, False, CurrentTime);
    for (auto it = mods.rbegin(); it != mods.rend(); ++it)
        XTestFakeKeyEvent(display, *it, False, CurrentTime);
    XSync(display, False);
    return true;
}

}  // namespace mivora

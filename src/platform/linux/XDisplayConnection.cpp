#include "platform/linux/XDisplayConnection.h"

#include <X11/extensions/XInput2.h>

#include "core/Log.h"

namespace mivora::x11 {

namespace {

Display* caught = nullptr;
bool failed = false;
XErrorHandler previous = nullptr;

int catchError(Display* display, XErrorEvent* event) {
    if (display == caught) {
        failed = true;
        return 0;
    }
    return previous ? previous(display, event) : 0;
}

std::optional<XInputVersion> announced;

void announceXInput(Display* display) {
    int opcode = 0, event = 0, error = 0;
    if (!XQueryExtension(display, "XInputExtension", &opcode, &event, &error)) {
        HXLog("the X server has no XInput: global input watching is off");
        return;
    }
    int major = 2, minor = 2;
    if (XIQueryVersion(display, &major, &minor) != Success || major < 2) {
        HXLog("the X server has no XInput 2: global input watching is off");
        return;
    }
    announced = XInputVersion{opcode, major, minor};
    if (!announced->passesGrabs())
        HXLog("the X server answers XInput {}.{}: global pointer input is blind during grabs",
              major, minor);
}

}  // namespace

Display* connection() {
    static bool tried = false;
    static Display* display = nullptr;
    if (!tried) {
        tried = true;
        display = XOpenDisplay(nullptr);
        if (!display)
            HXLog("no X display: synthesised keys and global input are off");
        else
            announceXInput(display);
    }
    return display;
}

const std::optional<XInputVersion>& xinput() {
    connection();
    return announced;
}

bool withoutErrors(const std::function<void(Display*)>& fn) {
    Display* display = connection();
    if (!display) return false;
    XSync(display, False);
    caught = display;
    failed = false;
    previous = XSetErrorHandler(catchError);
    fn(display);
    XSync(display, False);
    XSetErrorHandler(previous);
    caught = nullptr;
    return !failed;
}

}  // namespace mivora::x11

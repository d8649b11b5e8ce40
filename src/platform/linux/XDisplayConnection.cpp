#include "platform/linux/XDisplayConnection.h"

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

}  // namespace

Display* connection() {
    static bool tried = false;
    static Display* display = nullptr;
    if (!tried) {
        tried = true;
        display = XOpenDisplay(nullptr);
        if (!display) HXLog("no X display: synthesised keys and global input are off");
    }
    return display;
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

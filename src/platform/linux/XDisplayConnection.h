#pragma once

#include <X11/Xlib.h>

#include <functional>
#include <optional>

namespace mivora::x11 {

// The platform layer's own connection to the X server, apart from GTK's, so that grabs, event
// selections and synthesised keys never disturb GTK's event stream. Opened on first use; nullptr
// without a display. Main loop only.
Display* connection();

// XInput 2.2 is announced once, as the connection's first XInput request, right after it
// opens; the server keeps a connection's first announcement, so this is the version every
// XInput request on it gets. Below 2.1, raw events stop while another client holds a grab.
struct XInputVersion {
    int opcode = 0;
    int major = 0;
    int minor = 0;
    bool passesGrabs() const { return major > 2 || (major == 2 && minor >= 1); }
};
// nullopt without a display or without XInput 2.
const std::optional<XInputVersion>& xinput();

// Runs fn with X errors on this connection caught instead of ending the process; answers whether
// none happened. fn's requests are flushed and answered before this returns.
bool withoutErrors(const std::function<void(Display*)>& fn);

}  // namespace mivora::x11

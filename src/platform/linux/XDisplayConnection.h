#pragma once

#include <X11/Xlib.h>

#include <functional>

namespace mivora::x11 {

// The platform layer's own connection to the X server, apart from GTK's, so that grabs, event
// selections and synthesised keys never disturb GTK's event stream. Opened on first use; nullptr
// without a display. Main loop only.
Display* connection();

// Runs fn with X errors on this connection caught instead of ending the process; answers whether
// none happened. fn's requests are flushed and answered before this returns.
bool withoutErrors(const std::function<void(Display*)>& fn);

}  // namespace mivora::x11

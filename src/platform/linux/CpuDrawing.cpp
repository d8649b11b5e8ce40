#include "platform/linux/CpuDrawing.h"

#include <stdlib.h>

namespace mivora {

void preferCpuDrawing() {
    // GDK probes GLX when it opens the display.
    setenv("GDK_GL", "disable", 0);
    // Pages come over shared memory; no GPU buffers to share.
    setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 0);
    // The engine asks EGL for a render node to hand each web process unless it is told one; a path
    // that cannot exist tells it there is none.
    setenv("WEBKIT_WEB_RENDER_DEVICE_FILE", "/dev/null/none", 0);
}

}  // namespace mivora

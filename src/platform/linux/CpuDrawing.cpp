#include "platform/linux/CpuDrawing.h"

#include <gio/gio.h>
#include <stdlib.h>

#include <mutex>
#include <string>
#include <vector>

namespace mivora {

namespace {

std::mutex guard;
std::vector<std::string> ours;  // the variables preferCpuDrawing set itself

void setDefault(const char* name, const char* value) {
    if (getenv(name)) return;
    setenv(name, value, 0);
    std::lock_guard lock(guard);
    ours.push_back(name);
}

std::vector<std::string> setByUs() {
    std::lock_guard lock(guard);
    return ours;
}

}  // namespace

void preferCpuDrawing() {
    // GDK probes GLX when it opens the display.
    setDefault("GDK_GL", "disable");
    // Pages come over shared memory; no GPU buffers to share.
    setDefault("WEBKIT_DISABLE_DMABUF_RENDERER", "1");
    // The engine asks EGL for a render node to hand each web process unless it is told one; a path
    // that cannot exist tells it there is none.
    setDefault("WEBKIT_WEB_RENDER_DEVICE_FILE", "/dev/null/none");
}

gchar** environmentForPrograms() {
    gchar** environment = g_get_environ();
    for (const std::string& name : setByUs())
        environment = g_environ_unsetenv(environment, name.c_str());
    return environment;
}

void forgetCpuDrawing(GAppLaunchContext* context) {
    if (!context) return;
    for (const std::string& name : setByUs()) g_app_launch_context_unsetenv(context, name.c_str());
}

}  // namespace mivora

#pragma once

#include <glib.h>

typedef struct _GAppLaunchContext GAppLaunchContext;

namespace mivora {

// Our windows draw with cairo and the pages are drawn on the CPU, so the process needs no GL stack:
// keeps GTK and the web engine's UI side from opening one (with Mesa, a driver and an LLVM) just
// to probe it. Only defaults: a value the user set wins. Call before GTK opens the display.
void preferCpuDrawing();

// Programs we start are not ours to draw on the CPU: they get the environment without what
// preferCpuDrawing set. The first is for g_spawn (free with g_strfreev).
gchar** environmentForPrograms();
void forgetCpuDrawing(GAppLaunchContext* context);

}  // namespace mivora

#pragma once

namespace mivora {

// Our windows draw with cairo and the pages are drawn on the CPU, so the process needs no GL stack:
// keeps GTK and the web engine's UI side from opening one (with Mesa, a driver and an LLVM) just
// to probe it. Only defaults: a value the user set wins. Call before GTK opens the display.
void preferCpuDrawing();

}  // namespace mivora

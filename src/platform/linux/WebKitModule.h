#pragma once

#include <functional>

#include "platform/WebView.h"

// WebKitGTK and the hundred libraries below it take longer to load and link than the rest of the
// application together, so the application does not link them: they come with a module of their
// own, loaded on a helper thread once the launch has shown the home window
// (startLoadingWebKitModule). Web views asked for sooner are stand-ins until it has loaded
// (DeferredWebContext). Test programs link the engine in and never load the module.

namespace mivora {

using WebKitContextFactory = WebContext* (*)(const char* dataFolder, const char* cacheFolder);

// Starts loading the module on a helper thread, once; later calls do nothing. Call it after the
// process's environment is set: the libraries read it as they load.
void startLoadingWebKitModule();

// True once the context factory would not wait: the engine is linked in, the module's loading
// has ended (well or not), or there is no helper thread to load it on; and what was waiting for
// it has run. Starts the loading. Main loop only.
bool webKitModuleReady();

// Runs f on the main loop once webKitModuleReady() holds: at once if it does, else after the
// main loop's pending draws, in the order asked. Main loop only.
void whenWebKitModuleReady(std::function<void()> f);

// The module's context factory: the linked-in engine's where there is one, else the module's,
// waiting for its loading to end. A module that cannot be loaded ends the process with a message
// saying why (there is no page without it).
WebKitContextFactory webKitContextFactory();

}  // namespace mivora

// The module's one entry point (weak here: present only where the engine is linked in).
extern "C" mivora::WebContext* mivora_webkit_context_new(const char* dataFolder,
                                                         const char* cacheFolder)
    __attribute__((weak));

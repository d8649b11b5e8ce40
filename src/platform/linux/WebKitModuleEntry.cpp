#include "platform/linux/WebKitGtkContext.h"
#include "platform/linux/WebKitModule.h"

extern "C" __attribute__((visibility("default"))) mivora::WebContext* mivora_webkit_context_new(
    const char* dataFolder, const char* cacheFolder) {
    return new mivora::WebKitGtkContext(dataFolder, cacheFolder);
}

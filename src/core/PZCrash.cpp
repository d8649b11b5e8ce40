/*
 * Forwards crash setup to the exception handler and then the signal handler, and forwards the
 * crash-folder query to the file tool.
 */
#include "core/PZCrash.h"

#include "core/PZCrashFileTool.h"
#include "core/PZCrashSignalExceptionHandler.h"
#include "core/PZCrashUncaughtExceptionHandler.h"

namespace mivora {

void PZCrash::registerHandler() {
    PZCrashUncaughtExceptionHandler::registerHandler();
    PZCrashSignalExceptionHandler::registerHandler();
}

std::filesystem::path PZCrash::crashDirectory() {
    return PZCrashFileTool::crashDirectory();
}

}  // namespace mivora

/*
 * Registers the uncaught-exception handler before the signal handler, and answers the crash folder
 * through the file tool.
 */
#include "core/crash/PZCrash.h"

#include "core/crash/PZCrashFileTool.h"
#include "core/crash/PZCrashSignalExceptionHandler.h"
#include "core/crash/PZCrashUncaughtExceptionHandler.h"

namespace mivora {

void PZCrash::registerHandler() {
    PZCrashUncaughtExceptionHandler::registerHandler();
    PZCrashSignalExceptionHandler::registerHandler();
}

std::filesystem::path PZCrash::crashDirectory() {
    return PZCrashFileTool::crashDirectory();
}

}  // namespace mivora

#pragma once

#include <signal.h>

namespace mivora {

// Records the fatal signals SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGSEGV, SIGSYS and SIGTRAP as
// "Crash(Signal)" reports, hands each to the handler installed before, then ends the process
// with SIGKILL. SIGPIPE is ignored instead: a peer closing a socket is no crash.
class PZCrashSignalExceptionHandler {
  public:
    // Also gives the calling thread its alternate stack.
    static void registerHandler();
    // Gives the calling thread a stack of its own for the crash handler, so a stack overflow is
    // reported too. Every thread that can crash calls it once; the stack goes with the thread.
    static void installAlternateStack();
    // Keeps the handler functions installed now, to be called after a report.
    static void backupOriginalHandler();
    static void signalRegister();

    // "SIGSEGV" and so on for the signals above and SIGPIPE; "SIGUNKNOWN" otherwise.
    static const char* crashSignalName(int signal) noexcept;

  private:
    static void registerCrashSignal(int signal);
    static void crashSignalHandler(int signal, siginfo_t* info, void* context);
    static void resetCrashSignalHandlers() noexcept;
    static void callPreviousSignalHandler(int signal, siginfo_t* info, void* context) noexcept;
};

}  // namespace mivora

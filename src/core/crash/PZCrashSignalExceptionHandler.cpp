/*
 * Installs a process-wide handler for a fixed set of crash signals and sets SIGPIPE to be ignored.
 * registerHandler runs four steps in order: it prepares the crash file tool, gives the calling
 * thread an alternate stack, saves any handler functions already installed, and installs its own
 * handler. The saved handlers sit in two arrays that share kSignals' indices; registration writes
 * them and the handler reads them. On a signal, the handler writes a "Crash(Signal)" report and
 * resets the signals to their default actions. It then calls the saved handler and ends the
 * process with SIGKILL, using _exit if the kill returns.
 */
#include "core/crash/PZCrashSignalExceptionHandler.h"

#include <execinfo.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <iterator>

#include "core/crash/PZCrashFileTool.h"

namespace mivora {

namespace {

// Pairs a signal number with the text written into reports.
struct CrashSignal {
    int number;
    const char* name;
};

// Back-up and installation order.
constexpr CrashSignal kSignals[] = {
    {SIGABRT, "SIGABRT"}, {SIGBUS, "SIGBUS"},   {SIGFPE, "SIGFPE"}, {SIGILL, "SIGILL"},
    {SIGPIPE, "SIGPIPE"}, {SIGSEGV, "SIGSEGV"}, {SIGSYS, "SIGSYS"}, {SIGTRAP, "SIGTRAP"}};

// Reset order; SIGPIPE stays ignored.
constexpr int kResetOrder[] = {SIGSEGV, SIGFPE, SIGBUS, SIGTRAP, SIGABRT, SIGILL, SIGSYS};

// The previous action of each signal in kSignals, kept only when it is a handler function.
struct sigaction gPrevious[std::size(kSignals)];
// Entry i belongs to kSignals[i]. gPrevious[i] is only read when this flag is true.
bool gHasPrevious[std::size(kSignals)] = {};

// Linear search over kSignals. Returns -1 for a signal that is not listed.
int indexOf(int signal) noexcept {
    for (std::size_t i = 0; i < std::size(kSignals); ++i) {
        if (kSignals[i].number == signal) return static_cast<int>(i);
    }
    return -1;
}

// The report needs some 10 KB of stack; sanitizer builds more.
constexpr std::size_t kAlternateStackSize = 256 * 1024;

// Owns this thread's mapped alternate stack and frees it when the thread ends. The alternate stack
// is switched off before unmapping, and only while it still points at this memory, so a signal
// never arrives on freed memory.
struct AlternateStack {
    void* memory = nullptr;
    ~AlternateStack() {
        if (!memory) return;
        stack_t current{};
        if (::sigaltstack(nullptr, &current) == 0 && current.ss_sp == memory) {
            stack_t off{};
            off.ss_flags = SS_DISABLE;
            ::sigaltstack(&off, nullptr);
        }
        ::munmap(memory, kAlternateStackSize);
    }
};
// One per thread, because sigaltstack only applies to the thread that calls it.
thread_local AlternateStack tAlternateStack;

// PR_GET_NAME writes at most 16 bytes including the terminator. The 17-byte zeroed buffer
// therefore always holds a terminated name.
void appendThreadInfo(PZCrashFileTool::Report& report) {
    const long tid = ::syscall(SYS_gettid);
    char name[17] = {};
    ::prctl(PR_GET_NAME, name, 0, 0, 0);
    report.append("{tid = ");
    report.appendNumber(tid);
    report.append(", name = ");
    report.append(name);
    // On Linux the main thread's tid equals the process id.
    if (tid == ::getpid()) report.append(", main thread");
    report.append("}");
}

}  // namespace

// SIGPIPE is in kSignals, so it gets its own name instead of "SIGUNKNOWN".
const char* PZCrashSignalExceptionHandler::crashSignalName(int signal) noexcept {
    const int i = indexOf(signal);
    return i < 0 ? "SIGUNKNOWN" : kSignals[i].name;
}

void PZCrashSignalExceptionHandler::registerHandler() {
    // Runs first so that Report can find the crash folder and time offset once a crash happens.
    PZCrashFileTool::prepareForCrash();
    installAlternateStack();
    // Saving happens before installation, so the functions seen here are the ones installed before
    // this class.
    backupOriginalHandler();
    signalRegister();
}

void PZCrashSignalExceptionHandler::installAlternateStack() {
    // A second call on the same thread keeps the stack it already has.
    if (tAlternateStack.memory) return;
    void* memory = ::mmap(nullptr, kAlternateStackSize, PROT_READ | PROT_WRITE,
                          MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    // On failure the thread has no alternate stack, and SA_ONSTACK then runs the handler on the
    // ordinary stack.
    if (memory == MAP_FAILED) return;
    stack_t stack{};
    stack.ss_sp = memory;
    stack.ss_size = kAlternateStackSize;
    if (::sigaltstack(&stack, nullptr) != 0) {
        ::munmap(memory, kAlternateStackSize);
        return;
    }
    tAlternateStack.memory = memory;
}

void PZCrashSignalExceptionHandler::backupOriginalHandler() {
    for (std::size_t i = 0; i < std::size(kSignals); ++i) {
        // SIGPIPE is never chained, because it is only ever ignored.
        if (kSignals[i].number == SIGPIPE) continue;
        struct sigaction old {};
        if (::sigaction(kSignals[i].number, nullptr, &old) != 0) continue;
        const bool withInfo = (old.sa_flags & SA_SIGINFO) != 0;
        // SIG_DFL and SIG_IGN are actions, not functions that can be called, so only a real
        // handler counts.
        const bool isFunction = withInfo ? old.sa_sigaction != nullptr
                                         : old.sa_handler != SIG_DFL && old.sa_handler != SIG_IGN;
        // Registering twice must not make the handler its own predecessor.
        const bool isOwn = withInfo && old.sa_sigaction == &crashSignalHandler;
        if (isOwn) continue;
        // A later registration overwrites this entry. If the signal now has a default action, the
        // earlier saved handler is dropped.
        gHasPrevious[i] = isFunction;
        if (isFunction) gPrevious[i] = old;
    }
}

void PZCrashSignalExceptionHandler::signalRegister() {
    for (const CrashSignal& s : kSignals) registerCrashSignal(s.number);
}

void PZCrashSignalExceptionHandler::registerCrashSignal(int signal) {
    struct sigaction action {};
    // With an empty mask, the handler blocks no other signals. SA_NODEFER also leaves this signal
    // itself unblocked while the handler runs.
    sigemptyset(&action.sa_mask);
    if (signal == SIGPIPE) {
        action.sa_handler = SIG_IGN;
    } else {
        action.sa_sigaction = &crashSignalHandler;
        // On the thread's alternate stack where it has one: an overflowed stack has no room left.
        action.sa_flags = SA_SIGINFO | SA_NODEFER | SA_ONSTACK;
    }
    ::sigaction(signal, &action, nullptr);
}

void PZCrashSignalExceptionHandler::crashSignalHandler(int signal, siginfo_t* info, void* context) {
    void* frames[128];
    // The stack is captured before any report work, so the frames show where the signal struck. At
    // most 128 frames are kept.
    const int count = ::backtrace(frames, 128);
    {
        // The block ends the report's lifetime before the handlers are reset and chained.
        PZCrashFileTool::Report report("Crash(Signal)");
        report.append("Signal Exception:\nSignal ");
        report.append(crashSignalName(signal));
        report.append(" was raised.\nCall Stack:\n");
        // The first frame is this handler.
        report.appendCallStack(frames + 1, count - 1);
        report.append("threadInfo:\n");
        appendThreadInfo(report);
        report.commit();
    }
    // Reset comes before chaining, so a previous handler that re-raises the signal gets the
    // default action rather than this handler again.
    resetCrashSignalHandlers();
    callPreviousSignalHandler(signal, info, context);
    ::kill(::getpid(), SIGKILL);
    ::_exit(128 + SIGKILL);
}

void PZCrashSignalExceptionHandler::resetCrashSignalHandlers() noexcept {
    // SIGPIPE is not in kResetOrder, so it stays ignored.
    for (int signal : kResetOrder) ::signal(signal, SIG_DFL);
}

void PZCrashSignalExceptionHandler::callPreviousSignalHandler(int signal, siginfo_t* info,
                                                              void* context) noexcept {
    const int i = indexOf(signal);
    // Unlisted signals, and signals with no saved function, are not chained.
    if (i < 0 || !gHasPrevious[i]) return;
    const struct sigaction& previous = gPrevious[i];
    if (previous.sa_flags & SA_SIGINFO)
        previous.sa_sigaction(signal, info, context);
    else
        previous.sa_handler(signal);
}

}  // namespace mivora

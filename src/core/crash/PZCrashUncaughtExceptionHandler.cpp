/*
 * Replaces the process's terminate handler so that an exception escaping to std::terminate is
 * written as a "Crash(Uncaught)" report. The handler captures the stack and reads the current
 * exception's type. NameReader turns the mangled type name into readable text inside a fixed
 * buffer. The handler rethrows the exception to get its what() text, writes the report, and then
 * calls the earlier terminate handler unless that is a runtime default. Finally it kills the
 * process with SIGKILL, using _exit if the kill returns. registerHandler must run for any of this
 * to happen; it also prepares the crash file tool.
 */
#include "core/crash/PZCrashUncaughtExceptionHandler.h"

#include <cxxabi.h>
#include <execinfo.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <typeinfo>

#include "core/crash/PZCrashFileTool.h"

namespace mivora {

namespace {

// Holds the terminate handler found at registration. It is never set to this class's own handler.
std::terminate_handler gPrevious = nullptr;

// The runtime's own terminate handlers only print and abort; calling them would end the process
// by SIGABRT and record the crash a second time, so they count as no previous handler.
bool isRuntimeDefault(std::terminate_handler handler) {
    return handler == nullptr || handler == &__gnu_cxx::__verbose_terminate_handler ||
           handler == &std::abort;
}

// A small reader of the mangled names that exceptions usually carry: builtin types, pointers,
// plain, std:: and nested names. Anything else (templates, substitutions) is refused.
class NameReader {
  public:
    // Reads from mangled and writes into out, which has room for capacity bytes including the
    // terminator.
    NameReader(const char* mangled, char* out, std::size_t capacity)
        : p_(mangled), out_(out), capacity_(capacity) {}

    // Success requires the whole input to be consumed with no overflow. For example,
    // "St13runtime_error" becomes "std::" plus the 13-character name "runtime_error", leaving p_
    // at the terminator.
    bool read() { return type() && *p_ == '\0' && ok_; }

  private:
    void put(const char* text, std::size_t length) {
        // One byte is kept for the terminator. On overflow nothing is added, and the text so far
        // stays terminated.
        if (length_ + length + 1 > capacity_) {
            ok_ = false;
            return;
        }
        for (std::size_t i = 0; i < length; ++i) out_[length_ + i] = text[i];
        length_ += length;
        out_[length_] = '\0';
    }
    void put(const char* text) {
        std::size_t n = 0;
        while (text[n] != '\0') ++n;
        put(text, n);
    }

    bool sourceName() {
        std::size_t n = 0;
        // The length is a decimal prefix, as in "5Error" giving "Error".
        if (*p_ < '0' || *p_ > '9') return false;
        while (*p_ >= '0' && *p_ <= '9') n = n * 10 + static_cast<std::size_t>(*p_++ - '0');
        // Every one of the n characters must exist before copying, so a truncated name is refused
        // instead of read past its end.
        for (std::size_t i = 0; i < n; ++i) {
            if (p_[i] == '\0') return false;
        }
        constexpr char kAnonymous[] = "_GLOBAL__N_1";
        bool anonymous = n == sizeof(kAnonymous) - 1;
        for (std::size_t i = 0; anonymous && i < n; ++i) anonymous = p_[i] == kAnonymous[i];
        if (anonymous)
            put("(anonymous namespace)");
        else
            put(p_, n);
        p_ += n;
        return true;
    }

    // Joins components with "::" until 'E' and then consumes it. For example, "N3app5ErrorE" gives
    // "app::Error". An empty "NE" is refused.
    bool nested() {
        bool first = true;
        while (*p_ != 'E') {
            if (!first) put("::");
            first = false;
            if (p_[0] == 'S' && p_[1] == 't') {
                put("std");
                p_ += 2;
            } else if (!sourceName()) {
                return false;
            }
        }
        ++p_;
        return !first;
    }

    // Maps a one-letter builtin code to its type name. Unknown letters are refused.
    bool builtin(char code) {
        static constexpr struct {
            char code;
            const char* name;
        } kBuiltins[] = {{'v', "void"},
                         {'b', "bool"},
                         {'c', "char"},
                         {'a', "signed char"},
                         {'h', "unsigned char"},
                         {'s', "short"},
                         {'t', "unsigned short"},
                         {'i', "int"},
                         {'j', "unsigned int"},
                         {'l', "long"},
                         {'m', "unsigned long"},
                         {'x', "long long"},
                         {'y', "unsigned long long"},
                         {'f', "float"},
                         {'d', "double"},
                         {'e', "long double"}};
        for (const auto& b : kBuiltins) {
            if (b.code == code) {
                put(b.name);
                return true;
            }
        }
        return false;
    }

    bool type() {
        const char c = *p_;
        // A pointer is written with "const " placed in front, so "PKc" gives "const char*".
        if (c == 'P') {
            ++p_;
            if (*p_ == 'K') {
                ++p_;
                put("const ");
            }
            if (!type()) return false;
            put("*");
            return true;
        }
        if (c == 'N') {
            ++p_;
            return nested();
        }
        // p_[1] is only read when c is 'S', which is not the terminator, so the read stays inside
        // the string.
        if (c == 'S' && p_[1] == 't') {
            p_ += 2;
            put("std::");
            return sourceName();
        }
        if (c >= '0' && c <= '9') return sourceName();
        // A terminator here means the input ended where a type was expected.
        if (c != '\0' && builtin(c)) {
            ++p_;
            return true;
        }
        return false;
    }

    const char* p_;
    char* out_;
    std::size_t capacity_;
    std::size_t length_ = 0;
    bool ok_ = true;
};

// The report has a fixed layout: name, reason, then the call stack.
void writeReport(const char* name, const char* reason, void* const* frames, int count) {
    PZCrashFileTool::Report report("Crash(Uncaught)");
    report.append("========uncaughtException异常错误报告========\nname:");
    report.append(name);
    report.append("\nreason:\n");
    report.append(reason);
    report.append("\ncallStackSymbols:\n");
    report.appendCallStack(frames, count);
    // The symbols are joined by line feeds, not ended by one.
    report.dropTrailingLineFeed();
    report.commit();
}

}  // namespace

void PZCrashUncaughtExceptionHandler::typeName(const char* mangled, char* out,
                                               std::size_t capacity) noexcept {
    // A null or zero-sized output is left untouched.
    if (!out || capacity == 0) return;
    out[0] = '\0';
    if (!mangled) return;
    // If the reader fails, the copy below starts again at index 0 and overwrites any partial text.
    if (NameReader(mangled, out, capacity).read()) return;
    std::size_t n = 0;
    // Falls back to the raw mangled name, cut to capacity - 1 characters.
    while (mangled[n] != '\0' && n + 1 < capacity) {
        out[n] = mangled[n];
        ++n;
    }
    out[n] = '\0';
}

void PZCrashUncaughtExceptionHandler::registerHandler() {
    PZCrashFileTool::prepareForCrash();
    // Reads the handler that is current now. If it is this class's own handler, the first backup
    // is kept.
    std::terminate_handler current = std::get_terminate();
    // Registering twice must not make the handler its own predecessor.
    if (current != &uncaughtCrashExceptionHandler) gPrevious = current;
    std::set_terminate(&uncaughtCrashExceptionHandler);
}

void PZCrashUncaughtExceptionHandler::uncaughtCrashExceptionHandler() {
    void* frames[128];
    // Captures the stack before any other work, with at most 128 frames.
    const int count = ::backtrace(frames, 128);
    // Null when std::terminate was reached with no exception in flight.
    const std::type_info* type = abi::__cxa_current_exception_type();
    if (type == nullptr) {
        // std::terminate() without an exception is not an uncaught exception: end as the
        // previous handler would (an abort is then recorded by the signal part, if installed).
        if (gPrevious) gPrevious();
        // Reached when there is no previous handler or it returns.
        std::abort();
    }
    char name[512];
    // A 512-byte buffer holds the readable name. Longer names fall back to the truncated mangled
    // text.
    typeName(type->name(), name, sizeof(name));
    try {
        // Rethrowing the current exception is the only way to reach it by type. Types derived from
        // std::exception supply what(); any other type gets an empty reason.
        throw;
    } catch (const std::exception& e) {
        writeReport(name, e.what(), frames, count);
    } catch (...) {
        writeReport(name, "", frames, count);
    }
    // The earlier handler is only called when it is not a runtime default.
    if (!isRuntimeDefault(gPrevious)) gPrevious();
    ::kill(::getpid(), SIGKILL);
    ::_exit(128 + SIGKILL);
}

}  // namespace mivora

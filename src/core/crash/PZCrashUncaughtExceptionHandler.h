#pragma once

#include <cstddef>
#include <exception>

namespace mivora {

// Records a C++ exception that escapes to std::terminate as a "Crash(Uncaught)" report, hands
// it to the terminate handler installed before, then ends the process with SIGKILL.
class PZCrashUncaughtExceptionHandler {
  public:
    static void registerHandler();

    // Readable text of a type_info name ("St13runtime_error" → "std::runtime_error") into out,
    // without allocating; the name as it stands when its form is not understood.
    static void typeName(const char* mangled, char* out, std::size_t capacity) noexcept;

  private:
    [[noreturn]] static void uncaughtCrashExceptionHandler();
};

}  // namespace mivora

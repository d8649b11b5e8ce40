#pragma once

#include <filesystem>

namespace mivora {

// Crash capture: once registered, an uncaught C++ exception or a fatal signal leaves a report
// in Documents/Crash and the process ends. Nothing registers it by default.
class PZCrash {
  public:
    // The exception part, then the signal part.
    static void registerHandler();
    static std::filesystem::path crashDirectory();
};

}  // namespace mivora

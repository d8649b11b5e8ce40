#pragma once

#include <functional>

namespace mivora {

class InputMonitor;

// The application-wide hot keys of the screen-region OCR: Ctrl+Q opens it (the application takes
// that key, which would otherwise quit the front application), Escape closes it and still
// reaches the front application.
class LocalEventTool {
  public:
    // The application passes the desktop's input and the shared region selector. Once per process.
    static void startEventMonitoring(InputMonitor& input, std::function<void()> show,
                                     std::function<void()> hide);
    static void stopMonitoring();
};

}  // namespace mivora

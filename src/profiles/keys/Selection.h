#pragma once

#include <functional>
#include <optional>
#include <string>

namespace mivora {

// The text the user has selected in any application.
class Selection {
  public:
    // Read from the desktop's own record of the selection (the PRIMARY selection), so the
    // clipboard is left as the user had it. completion gets nullopt when nothing is selected;
    // it runs later, on the main loop.
    static void getText(std::function<void(std::optional<std::string>)> completion);
};

}  // namespace mivora

#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace mivora {

// The desktop's light or dark preference, as the interface-style text "Dark" when dark and no
// text otherwise.
class AppearanceSource {
  public:
    virtual ~AppearanceSource() = default;
    virtual std::optional<std::string> interfaceStyle() = 0;
    // changed runs on the main loop whenever the desktop's setting changes.
    virtual void watch(std::function<void()> changed) = 0;

    // The desktop's colour-scheme setting; a source that always answers light when the desktop
    // has none.
    static std::unique_ptr<AppearanceSource> makeDesktop();
};

}  // namespace mivora

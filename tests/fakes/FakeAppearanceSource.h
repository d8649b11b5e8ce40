#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/AppearanceSource.h"

namespace mivora::test {

// A desktop whose style the test sets; change() also tells the watcher, as the desktop would.
class FakeAppearanceSource : public AppearanceSource {
  public:
    std::optional<std::string> interfaceStyle() override { return style; }
    void watch(std::function<void()> changed) override { watcher = std::move(changed); }
    void change(std::optional<std::string> s) {
        style = std::move(s);
        if (watcher) watcher();
    }

    std::optional<std::string> style;
    std::function<void()> watcher;
};

}  // namespace mivora::test

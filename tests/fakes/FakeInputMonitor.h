#pragma once

#include <map>

#include "platform/InputMonitor.h"

namespace mivora::test {

// Hot keys and watchers held in maps; the test types with type().
class FakeInputMonitor : public InputMonitor {
  public:
    struct Grab {
        uint32_t keysym;
        uint32_t modifiers;
        KeyHandler handler;
    };
    std::map<int, Grab> grabs;
    std::map<int, KeyHandler> watchers;
    bool refuseGrabs = false;

    Subscription grabHotKey(uint32_t keysym, uint32_t modifiers, KeyHandler handler) override {
        if (refuseGrabs) return {};
        const int id = next_++;
        grabs[id] = {keysym, modifiers, std::move(handler)};
        return Subscription([this, id] { grabs.erase(id); });
    }
    Subscription watchKeys(KeyHandler handler) override {
        const int id = next_++;
        watchers[id] = std::move(handler);
        return Subscription([this, id] { watchers.erase(id); });
    }
    // A grabbed key reaches only its grab; every key reaches the watchers.
    void type(uint32_t keysym, uint32_t modifiers, bool down) {
        const KeyEvent e{keysym, down, modifiers};
        auto g = grabs;
        for (auto& [id, grab] : g) {
            if (grab.keysym == keysym && grab.modifiers == modifiers) grab.handler(e);
        }
        auto w = watchers;
        for (auto& [id, h] : w) h(e);
    }

  private:
    int next_ = 1;
};

}  // namespace mivora::test

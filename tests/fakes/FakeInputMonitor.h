#pragma once

#include <map>
#include <memory>
#include <vector>

#include "platform/InputMonitor.h"

namespace mivora::test {

// Hot keys, key watchers and pointer watchers held in maps; the test types with type() and
// moves the pointer with pointer().
class FakeInputMonitor : public InputMonitor {
  public:
    struct Grab {
        uint32_t keysym;
        uint32_t modifiers;
        KeyHandler handler;
    };
    struct PointerWatch {
        uint64_t mask;
        std::shared_ptr<PointerHandler> handler;
    };
    std::map<int, Grab> grabs;
    std::map<int, KeyHandler> watchers;
    std::map<int, PointerWatch> globalPointer;
    std::map<int, PointerWatch> localPointer;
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
    Subscription watchPointer(uint64_t mask, PointerHandler handler) override {
        return add(globalPointer, mask, std::move(handler));
    }
    Subscription watchLocalPointer(uint64_t mask, PointerHandler handler) override {
        return add(localPointer, mask, std::move(handler));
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
    // One pointer event on the local side (one of our windows, window when the test names it)
    // or the global one, to the watchers of that side whose mask holds its type, as the real
    // port does: a watcher dropped by an earlier handler of the same event is not called.
    void pointer(EventType type, ScreenGeometry::Point at, bool local = false,
                 GdkWindow* window = nullptr) {
        PointerEvent e;
        e.type = type;
        e.location = at;
        e.window = window;
        e.time = ++time_;
        auto& side = local ? localPointer : globalPointer;
        std::vector<int> ids;
        for (const auto& [id, w] : side) ids.push_back(id);
        for (int id : ids) {
            const auto it = side.find(id);
            if (it == side.end() || !(it->second.mask & maskOf(type))) continue;
            const auto handler = it->second.handler;  // outlives its watcher's removal
            (*handler)(e);
        }
    }

  private:
    Subscription add(std::map<int, PointerWatch>& side, uint64_t mask, PointerHandler handler) {
        const int id = next_++;
        side[id] = {mask, std::make_shared<PointerHandler>(std::move(handler))};
        return Subscription([&side, id] { side.erase(id); });
    }

    int next_ = 1;
    uint32_t time_ = 0;
};

}  // namespace mivora::test

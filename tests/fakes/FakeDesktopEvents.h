/*
 * Stands in for desktop switch and screen change events. Handlers are kept in id-keyed maps and
 * removed when their subscription ends. The test fires either event by hand, with a text
 * describing it.
 */
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/DesktopEvents.h"

namespace mivora::test {

// Handlers in maps; the test switches the desktop or changes the screens by hand.
class FakeDesktopEvents : public DesktopEvents {
  public:
    using Handlers = std::map<int, std::shared_ptr<Handler>>;
    Handlers switches;
    Handlers screens;

    Subscription watchDesktopSwitch(Handler handler) override {
        return add(switches, std::move(handler));
    }
    Subscription watchScreenChange(Handler handler) override {
        return add(screens, std::move(handler));
    }
    void switchDesktop(const std::string& what = "desktop 0 -> 1") { notify(switches, what); }
    void changeScreens(const std::string& what = "monitors-changed") { notify(screens, what); }

  private:
    // Ids only grow, so a removed handler's id is never reused. The subscription refers to this
    // map, so it must not outlive the fake.
    Subscription add(Handlers& handlers, Handler handler) {
        const int id = next_++;
        handlers[id] = std::make_shared<Handler>(std::move(handler));
        return Subscription([&handlers, id] { handlers.erase(id); });
    }
    static void notify(Handlers& handlers, const std::string& what) {
        // Handlers are copied out before any runs, so a handler that unsubscribes mid-notify does
        // not break the loop. The shared pointer keeps it alive until it returns.
        std::vector<std::shared_ptr<Handler>> now;
        for (const auto& [id, h] : handlers) now.push_back(h);
        for (const auto& h : now) (*h)(what);
    }
    int next_ = 1;
};

}  // namespace mivora::test

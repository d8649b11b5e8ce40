#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "platform/DesktopEvents.h"

typedef struct _GdkDisplay GdkDisplay;
typedef struct _GdkWindow GdkWindow;

namespace mivora {

// Desktop switches from PropertyNotify of _NET_CURRENT_DESKTOP on the root window, read by a
// filter on GDK's own connection; screen changes from GDK's monitor signals. Watching starts
// with the first handler and goes on for the object's life, so the desktop last seen stays
// known between sessions. Main loop only.
class GdkDesktopEvents : public DesktopEvents {
  public:
    GdkDesktopEvents() = default;
    ~GdkDesktopEvents() override;
    GdkDesktopEvents(const GdkDesktopEvents&) = delete;
    GdkDesktopEvents& operator=(const GdkDesktopEvents&) = delete;

    Subscription watchDesktopSwitch(Handler handler) override;
    Subscription watchScreenChange(Handler handler) override;

    // A root window property changed: a new value of the current desktop is a switch.
    void propertyNotified(unsigned long atom);

  private:
    using Handlers = std::map<uint64_t, std::shared_ptr<Handler>>;

    bool watchRoot();
    bool watchMonitors();
    std::optional<long> readDesktop() const;
    Subscription add(Handlers& handlers, Handler handler);
    static void notify(Handlers& handlers, const std::string& what);
    static void screenSignal(void* self, const char* what);

    GdkDisplay* display_ = nullptr;  // the display watched; GDK's default at the first watch
    GdkWindow* root_ = nullptr;
    unsigned long atom_ = 0;
    std::optional<long> desktop_;  // the value last seen; nullopt while the property is absent
    std::vector<std::pair<void*, unsigned long>> signals_;
    Handlers switches_;
    Handlers screens_;
    uint64_t nextId_ = 1;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace mivora

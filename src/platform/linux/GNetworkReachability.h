#pragma once

#include <gio/gio.h>

#include "platform/Reachability.h"

namespace mivora {

// GLib's network monitor: available and metered give a mobile link, available alone an
// ordinary one.
class GNetworkReachability : public Reachability {
  public:
    ~GNetworkReachability() override;
    void startMonitoring(std::function<void(int64_t status)> changed) override;
    static int64_t statusOf(bool available, bool metered);

  private:
    static void onChanged(GNetworkMonitor*, gboolean available, gpointer self);
    int64_t current() const;

    GNetworkMonitor* monitor_ = nullptr;
    gulong handler_ = 0;
    std::function<void(int64_t)> changed_;
};

}  // namespace mivora

/*
 * Reports reachability from GIO's default network monitor: once soon after startMonitoring, then
 * on each network-changed signal, each time reading the monitor's present state rather than the
 * signal's argument.
 */
#include "platform/linux/GNetworkReachability.h"

#include "platform/Dispatch.h"

namespace mivora {

std::unique_ptr<Reachability> Reachability::makeDesktop() {
    return std::make_unique<GNetworkReachability>();
}

GNetworkReachability::~GNetworkReachability() {
    if (monitor_ && handler_) g_signal_handler_disconnect(monitor_, handler_);
}

int64_t GNetworkReachability::statusOf(bool available, bool metered) {
    // No network means not reachable whatever metered says; available and metered gives kViaWWAN.
    if (!available) return kNotReachable;
    return metered ? kViaWWAN : kViaWiFi;
}

int64_t GNetworkReachability::current() const {
    // Before startMonitoring, or without a monitor, the status is unknown.
    if (!monitor_) return kUnknown;
    return statusOf(g_network_monitor_get_network_available(monitor_),
                    g_network_monitor_get_network_metered(monitor_));
}

void GNetworkReachability::startMonitoring(std::function<void(int64_t status)> changed) {
    changed_ = std::move(changed);
    // The default monitor belongs to GIO and lives as long as the process.
    monitor_ = g_network_monitor_get_default();
    // handler_ keeps a second call from connecting twice; the new callback just replaces the old.
    if (monitor_ && !handler_)
        handler_ = g_signal_connect(monitor_, "network-changed", G_CALLBACK(onChanged), this);
    // Queued so the first report arrives after startMonitoring returns.
    Dispatch::shared().async([this] {
        if (changed_) changed_(current());
    });
}

void GNetworkReachability::onChanged(GNetworkMonitor*, gboolean, gpointer self) {
    auto* r = static_cast<GNetworkReachability*>(self);
    if (r->changed_) r->changed_(r->current());
}

}  // namespace mivora

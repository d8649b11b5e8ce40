/*
 * Keeps one HidrawDevice per sysfs path and turns node arrivals and removals into the matched and
 * removed callbacks. Each arrival is probed at most once while it is held. A removal marks the
 * same object gone before reporting it, so holders of that object see its calls fail.
 */
#include "platform/linux/HidrawNodeTable.h"

#include "core/Log.h"

namespace mivora {

HidrawNodeTable::HidrawNodeTable(Prober prober, HidBackend::DeviceCallback matched,
                                 HidBackend::DeviceCallback removed)
    : prober_(std::move(prober)), matched_(std::move(matched)), removed_(std::move(removed)) {}

void HidrawNodeTable::added(const HidrawNode& node) {
    // Nodes without a syspath or devnode are ignored, and so is a repeat arrival of a held path.
    if (node.syspath.empty() || node.devnode.empty() || devices_.count(node.syspath)) return;
    std::string error;
    std::shared_ptr<HidrawDevice> device = prober_(node, error);
    if (!device) {
        HXLog("Cannot open {}: {} (tried again when it is plugged in again)", node.devnode, error);
        return;
    }
    devices_[node.syspath] = device;
    if (matched_) matched_(device);
}

void HidrawNodeTable::removed(const std::string& syspath) {
    auto it = devices_.find(syspath);
    if (it == devices_.end()) return;
    std::shared_ptr<HidrawDevice> device = it->second;
    // The entry is erased before the callbacks run, so a re-entrant added() for the same path
    // probes afresh.
    devices_.erase(it);
    device->markGone();
    if (removed_) removed_(device);
}

// All removals run before any additions. A path that is listed again is kept as it is and not
// probed anew.
void HidrawNodeTable::update(const std::vector<HidrawNode>& listed) {
    std::vector<std::string> gone;
    for (const auto& [syspath, device] : devices_) {
        bool still = false;
        for (const HidrawNode& node : listed) still |= node.syspath == syspath;
        if (!still) gone.push_back(syspath);
    }
    for (const std::string& syspath : gone) removed(syspath);
    for (const HidrawNode& node : listed) added(node);
}

}  // namespace mivora

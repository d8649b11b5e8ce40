#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/HidBackend.h"
#include "platform/linux/HidrawDevice.h"

namespace mivora {

// The hidraw nodes that are attached, by sysfs path: turns udev's add and remove events into
// one device object per arrival and the same object at its removal.
class HidrawNodeTable {
  public:
    using Prober =
        std::function<std::shared_ptr<HidrawDevice>(const HidrawNode& node, std::string& error)>;

    HidrawNodeTable(Prober prober, HidBackend::DeviceCallback matched,
                    HidBackend::DeviceCallback removed);

    // A node that cannot be probed (no permission, say) is logged once and left alone until it
    // arrives again; an arrival of a node already held changes nothing.
    void added(const HidrawNode& node);
    void removed(const std::string& syspath);
    // The nodes attached now, listed after events were lost: adds those not held and removes
    // held ones no longer listed.
    void update(const std::vector<HidrawNode>& listed);
    size_t size() const { return devices_.size(); }

  private:
    Prober prober_;
    HidBackend::DeviceCallback matched_;
    HidBackend::DeviceCallback removed_;
    std::map<std::string, std::shared_ptr<HidrawDevice>> devices_;
};

}  // namespace mivora

#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace mivora {

// Whether the network can be reached: -1 unknown, 0 not reachable, 1 over a metered (mobile)
// link, 2 over an ordinary link. The status comes once after start and again on every change,
// on the main loop.
class Reachability {
  public:
    static constexpr int64_t kUnknown = -1;
    static constexpr int64_t kNotReachable = 0;
    static constexpr int64_t kViaWWAN = 1;
    static constexpr int64_t kViaWiFi = 2;

    virtual ~Reachability() = default;
    virtual void startMonitoring(std::function<void(int64_t status)> changed) = 0;

    // The desktop's network monitor.
    static std::unique_ptr<Reachability> makeDesktop();
};

}  // namespace mivora

/*
 * Checks how the two network-monitor flags map to a reachability status, and that starting
 * delivers one status later on the main loop.
 */
#include "platform/linux/GNetworkReachability.h"

#include <gtest/gtest.h>

#include "fakes/ManualDispatch.h"

namespace mivora::test {
namespace {

TEST(GNetworkReachability, StatusFromTheNetworkMonitor) {
    // Unreachable whenever the first flag is false; the second flag only chooses WWAN over WiFi.
    EXPECT_EQ(GNetworkReachability::statusOf(false, false), Reachability::kNotReachable);
    EXPECT_EQ(GNetworkReachability::statusOf(false, true), Reachability::kNotReachable);
    EXPECT_EQ(GNetworkReachability::statusOf(true, true), Reachability::kViaWWAN);
    EXPECT_EQ(GNetworkReachability::statusOf(true, false), Reachability::kViaWiFi);
}

// The current status comes once after the start, on the main loop, never within the call.
TEST(GNetworkReachability, ReportsTheCurrentStatusAfterStarting) {
    ManualDispatch dispatch;
    GNetworkReachability reachability;
    std::vector<int64_t> seen;
    reachability.startMonitoring([&](int64_t status) { seen.push_back(status); });
    EXPECT_TRUE(seen.empty());
    dispatch.runPending();
    ASSERT_EQ(seen.size(), 1u);
    // The status depends on this machine's network, so only its range is checked.
    EXPECT_GE(seen[0], Reachability::kNotReachable);
    EXPECT_LE(seen[0], Reachability::kViaWiFi);
}

}  // namespace
}  // namespace mivora::test

#include <gtest/gtest.h>

#include <memory>

#include "fakes/ManualDispatch.h"
#include "platform/linux/HidrawDevice.h"
#include "platform/linux/HidrawNodeTable.h"
#include "platform/linux/LinuxHidBackend.h"

namespace mivora {
namespace {

using Bytes = std::vector<uint8_t>;

TEST(HidrawDevice, FramesOutputReportsForTheNode) {
    struct Case {
        const char* name;
        bool numbered;
        Bytes report, wire;
    };
    const Case cases[] = {
        {"numbered: the report id is the first byte already",
         true,
         {0x0A, 0x04, 0xA0, 0, 0, 0, 0, 0},
         {0x0A, 0x04, 0xA0, 0, 0, 0, 0, 0}},
        {"unnumbered: a zero goes first",
         false,
         {0x0A, 0x00, 0x01, 0x02},
         {0x00, 0x0A, 0x00, 0x01, 0x02}},
        {"unnumbered, empty report", false, {}, {0x00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(HidrawDevice::frame(c.numbered, c.report), c.wire);
    }
}

TEST(HidrawDevice, ProbeOfAMissingNodeGivesTheReason) {
    std::string error;
    EXPECT_EQ(HidrawDevice::probe({"/sys/x", "/nonexistent/hidraw9", {}, {}, {}}, error), nullptr);
    EXPECT_EQ(error, "No such file or directory");
}

// Arrivals and removals as udev reports them, with a prober that refuses some nodes.
struct Table {
    std::vector<std::string> refused;
    int probes = 0;
    std::vector<std::shared_ptr<HidDevice>> matched, removed;
    HidrawNodeTable table{
        [this](const HidrawNode& node, std::string& error) -> std::shared_ptr<HidrawDevice> {
            ++probes;
            if (std::find(refused.begin(), refused.end(), node.devnode) != refused.end()) {
                error = "Permission denied";
                return nullptr;
            }
            return std::make_shared<HidrawDevice>(
                node, HidrawDevice::Identity{0xE1A5, 0x0105, 0xFF01, 1, true});
        },
        [this](const std::shared_ptr<HidDevice>& d) { matched.push_back(d); },
        [this](const std::shared_ptr<HidDevice>& d) { removed.push_back(d); }};
};

HidrawNode node(int n) {
    return {"/sys/class/hidraw/hidraw" + std::to_string(n), "/dev/hidraw" + std::to_string(n),
            "Mivora", "Mivora M5 Receiver", std::nullopt};
}

TEST(HidrawNodeTable, OneObjectPerArrivalAndTheSameOneAtRemoval) {
    Table t;
    t.table.added(node(1));
    t.table.added(node(1));  // a second add of a held node
    t.table.removed("/sys/class/hidraw/hidraw7");
    ASSERT_EQ(t.matched.size(), 1u);
    EXPECT_TRUE(t.removed.empty());
    EXPECT_EQ(t.matched[0]->numberProperty("PrimaryUsagePage"), 0xFF01);
    EXPECT_EQ(t.matched[0]->stringProperty("Product"), "Mivora M5 Receiver");
    EXPECT_EQ(t.matched[0]->stringProperty("SerialNumber"), std::nullopt);

    t.table.removed(node(1).syspath);
    ASSERT_EQ(t.removed.size(), 1u);
    EXPECT_EQ(t.removed[0], t.matched[0]);
    // A holder of the gone device can still call it; nothing is opened or written.
    EXPECT_FALSE(t.removed[0]->open());
    EXPECT_FALSE(t.removed[0]->setOutputReport(0x0A, Bytes(8, 0)));
    t.table.removed(node(1).syspath);
    EXPECT_EQ(t.removed.size(), 1u);
    EXPECT_EQ(t.table.size(), 0u);
}

TEST(HidrawNodeTable, RefusedNodeIsLoggedOnceAndTriedAgainOnItsNextArrival) {
    Table t;
    t.refused = {"/dev/hidraw2"};
    testing::internal::CaptureStdout();
    t.table.added(node(2));
    t.table.removed(node(2).syspath);  // nothing held: nothing reported
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Cannot open /dev/hidraw2: Permission denied"), std::string::npos) << out;
    EXPECT_TRUE(t.matched.empty());
    EXPECT_TRUE(t.removed.empty());
    EXPECT_EQ(t.probes, 1);

    t.refused.clear();  // the access rule was installed, the receiver plugged in again
    t.table.added(node(2));
    EXPECT_EQ(t.probes, 2);
    EXPECT_EQ(t.matched.size(), 1u);
}

// Whatever this machine has (here: no hidraw nodes, maybe no udev daemon), starting reports
// nothing before the main loop runs and then only real nodes.
TEST(LinuxHidBackend, StartsOnAnyMachine) {
    test::ManualDispatch dispatch;
    std::vector<std::shared_ptr<HidDevice>> seen;
    {
        LinuxHidBackend backend(dispatch);
        backend.start([&](const std::shared_ptr<HidDevice>& d) { seen.push_back(d); }, nullptr);
        EXPECT_TRUE(seen.empty());
        dispatch.runPending();
        for (const auto& d : seen)
            EXPECT_NE(d->description().find("/dev/hidraw"), std::string::npos);
    }
    dispatch.runPending();  // nothing left behind touches the destroyed backend
}

}  // namespace
}  // namespace mivora

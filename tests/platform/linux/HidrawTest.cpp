#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>

#include "support/TempHome.h"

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

// The node's read fails (the mouse was pulled out; here a node that reads end of file), and
// before udev reports the removal another device takes the node number. A command sent then
// must not reopen the path and reach that device; the node is usable again only after its
// removal and a new arrival.
TEST(HidrawDevice, AfterAReadErrorTheNodeIsNotReopenedByItsPath) {
    test::TempHome home;
    const auto devnode = home.root() / "hidraw3";
    std::filesystem::create_symlink("/dev/null", devnode);
    HidrawNode n{"/sys/class/hidraw/hidraw3", devnode.string(), {}, {}, {}};
    int probes = 0;
    std::vector<std::shared_ptr<HidDevice>> matched, removed;
    HidrawNodeTable table(
        [&](const HidrawNode& node, std::string&) -> std::shared_ptr<HidrawDevice> {
            ++probes;
            return std::make_shared<HidrawDevice>(
                node, HidrawDevice::Identity{0xE1A5, 0x0105, 0xFF01, 1, true});
        },
        [&](const std::shared_ptr<HidDevice>& d) { matched.push_back(d); },
        [&](const std::shared_ptr<HidDevice>& d) { removed.push_back(d); });
    table.added(n);
    ASSERT_EQ(matched.size(), 1u);
    auto mouse = matched[0];
    int reports = 0;
    mouse->setInputReportHandler([&](const Bytes&) { ++reports; });
    testing::internal::CaptureStdout();
    for (int i = 0; i < 100; ++i) g_main_context_iteration(nullptr, FALSE);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Reading " + devnode.string() + " stopped"), std::string::npos) << out;

    // Another device now answers at the same path.
    std::filesystem::remove(devnode);
    const auto other = home.root() / "other-device";
    std::ofstream(other).close();
    std::filesystem::create_symlink(other, devnode);
    EXPECT_FALSE(mouse->setOutputReport(0x0A, Bytes(8, 0x0A)));
    EXPECT_FALSE(mouse->open());
    EXPECT_EQ(std::filesystem::file_size(other), 0u) << "nothing reached the other device";

    table.added(n);  // an add of a node still held changes nothing
    EXPECT_EQ(probes, 1);
    table.removed(n.syspath);
    EXPECT_EQ(removed.size(), 1u);
    table.added(n);
    ASSERT_EQ(matched.size(), 2u);
    EXPECT_TRUE(matched[1]->setOutputReport(0x0A, Bytes(8, 0x0A)));
    EXPECT_EQ(std::filesystem::file_size(other), 8u);
    EXPECT_EQ(reports, 0);
}

// A monitor the test drives: queued events, the socket's pending error, the nodes listed.
class FakeHidrawSource : public HidrawSource {
  public:
    std::deque<Event> events;
    std::vector<int> errors;  // taken one per takeError
    std::vector<HidrawNode> attached;
    int enumerations = 0;

    int startMonitor() override { return -1; }  // the test calls monitorReady itself
    std::optional<Event> receive() override {
        if (events.empty()) return std::nullopt;
        Event e = events.front();
        events.pop_front();
        return e;
    }
    int takeError() override {
        if (errors.empty()) return 0;
        const int e = errors.front();
        errors.erase(errors.begin());
        return e;
    }
    std::optional<std::vector<HidrawNode>> enumerate() override {
        ++enumerations;
        return attached;
    }
};

// A burst of udev events overflows the monitor socket: hot-plug goes on, and what the lost
// events said is recovered by listing the nodes again. Another error, or a hang-up, ends the
// watch once.
TEST(LinuxHidBackend, AMonitorOverrunKeepsHotPlugAndCatchesUp) {
    test::ManualDispatch dispatch;
    auto owned = std::make_unique<FakeHidrawSource>();
    FakeHidrawSource& source = *owned;
    std::vector<std::string> seen;
    LinuxHidBackend backend(
        dispatch, std::move(owned),
        [](const HidrawNode& node, std::string&) -> std::shared_ptr<HidrawDevice> {
            return std::make_shared<HidrawDevice>(
                node, HidrawDevice::Identity{0xE1A5, 0x0105, 0xFF01, 1, true});
        });
    auto path = [](const std::shared_ptr<HidDevice>& d) {
        return std::static_pointer_cast<HidrawDevice>(d)->node().devnode;
    };
    source.attached = {node(1), node(2)};
    backend.start([&](const std::shared_ptr<HidDevice>& d) { seen.push_back("+" + path(d)); },
                  [&](const std::shared_ptr<HidDevice>& d) { seen.push_back("-" + path(d)); });
    dispatch.runPending();
    EXPECT_EQ(seen, (std::vector<std::string>{"+/dev/hidraw1", "+/dev/hidraw2"}));

    // During the burst hidraw2 went away and hidraw3 arrived.
    source.attached = {node(1), node(3)};
    source.errors = {ENOBUFS};
    testing::internal::CaptureStdout();
    EXPECT_TRUE(backend.monitorReady(Glib::IO_ERR)) << "the watch stays";
    EXPECT_NE(testing::internal::GetCapturedStdout().find("overrun"), std::string::npos);
    EXPECT_EQ(seen, (std::vector<std::string>{"+/dev/hidraw1", "+/dev/hidraw2", "-/dev/hidraw2",
                                              "+/dev/hidraw3"}));

    // Plugged in after the overrun: seen as ever.
    source.events.push_back({"add", node(4)});
    EXPECT_TRUE(backend.monitorReady(Glib::IO_IN));
    EXPECT_EQ(seen.back(), "+/dev/hidraw4");

    const struct {
        const char* name;
        Glib::IOCondition condition;
        int error;
    } ends[] = {{"another socket error", Glib::IO_ERR, EBADF},
                {"an error with none pending", Glib::IO_ERR, 0},
                {"a hang-up", Glib::IO_HUP, 0}};
    for (const auto& e : ends) {
        SCOPED_TRACE(e.name);
        source.errors = {e.error};
        const int enumerations = source.enumerations;
        testing::internal::CaptureStdout();
        EXPECT_FALSE(backend.monitorReady(e.condition));
        EXPECT_NE(testing::internal::GetCapturedStdout().find("udev monitor"), std::string::npos);
        EXPECT_EQ(source.enumerations, enumerations);
    }
}

}  // namespace
}  // namespace mivora

#include <giomm/init.h>
#include <glib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

#include "core/HXUserInfoData.h"
#include "core/NotificationCenter.h"
#include "device/ConnectionDataManager.h"
#include "device/SendDataManage.h"
#include "device/ble/BluetoothManager.h"
#include "device/ble/BluetoothService.h"
#include "fakes/FakeKeyEventSink.h"
#include "fakes/ManualDispatch.h"
#include "platform/linux/BluezCentral.h"
#include "support/FakeBluez.h"

namespace mivora {
namespace {

using Bytes = std::vector<uint8_t>;
using test::FakeBluez;

// The real BlueZ backend under the real link, against a fake org.bluez on the private bus that
// the test command starts. D-Bus traffic runs on the GLib main context; the link's timers run on
// virtual time, so the test takes as long as the bus needs and no longer.
class BluezIntegration : public testing::Test {
  protected:
    void SetUp() override {
        const char* address = std::getenv("MIVORA_TEST_SYSTEM_BUS");
        if (!address || !*address) GTEST_SKIP() << "needs the private bus scripts/test.sh starts";
        // The backend finds its system bus here, as it would find the real one.
        setenv("DBUS_SYSTEM_BUS_ADDRESS", address, 1);
        Gio::init();
        fake_ = std::make_unique<FakeBluez>(address);
        ASSERT_TRUE(fake_->ok()) << fake_->error();
    }

    // Runs the main context and the link's queue until done says so, for at most five seconds.
    bool pumpUntil(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            bool busy = false;
            while (g_main_context_iteration(nullptr, FALSE)) busy = true;
            dispatch_.runPending();
            if (!busy) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    void pumpFor(std::chrono::milliseconds span) {
        const auto end = std::chrono::steady_clock::now() + span;
        pumpUntil([&] { return std::chrono::steady_clock::now() > end; });
    }

    std::unique_ptr<FakeBluez> fake_;
    test::ManualDispatch dispatch_;
    HXUserInfoData info_;
    test::FakeKeyEventSink keys_;
    ConnectionDataManager parser_{nullptr, nullptr, &keys_};
    BluetoothManager router_{parser_};
    SendDataManage packets_{info_};
    NotificationCenter center_;
};

TEST_F(BluezIntegration, AttachesWritesReceivesAndDetaches) {
    BluezCentral central;
    BluetoothService ble(central, dispatch_, info_, router_, packets_, center_, [] {
        return std::vector<std::string>{"fff0", "b03f", "b03e",
                                        "0783fff1-8535-b5a0-7140-a304d2495cb8"};
    });
    int refreshes = 0;
    auto token = center_.addObserver("RefreshViewNotification", [&] { ++refreshes; });
    central.start();
    ASSERT_TRUE(pumpUntil([&] { return central.state() == BleCentralState::PoweredOn; }));

    // One second of settling, one second to the first round: then connect and discover.
    dispatch_.advance(2.0);
    ASSERT_TRUE(pumpUntil([&] { return ble.discoveredPeripheral() != nullptr; }));
    EXPECT_EQ(ble.discoveredPeripheral()->identifier, "AA:BB:CC:DD:EE:FF");
    EXPECT_TRUE(ble.isNewAgreement());
    EXPECT_EQ(ble.uuid(), "0000b03f-0000-1000-8000-00805f9b34fb");
    ASSERT_NE(ble.OTAWriteCharacteristic(), nullptr);
    ASSERT_NE(ble.OTAReadCharacteristic(), nullptr);
    const auto called = [&](const std::string& call) {
        return std::find(fake_->calls.begin(), fake_->calls.end(), call) != fake_->calls.end();
    };
    EXPECT_TRUE(called("Connect " + std::string(FakeBluez::kDevice)));
    ASSERT_TRUE(
        pumpUntil([&] { return called("StartNotify " + std::string(FakeBluez::kNotify)); }));

    // The information request half a second after the link is ready, without response.
    dispatch_.advance(0.5);
    ASSERT_TRUE(pumpUntil([&] { return !fake_->writes.empty(); }));
    EXPECT_EQ(fake_->writes[0].path, FakeBluez::kCommand);
    EXPECT_EQ(fake_->writes[0].value, (Bytes{0x0A, 0x04, 0xA0, 0x00, 0x00}));
    EXPECT_EQ(fake_->writes[0].type, "command");

    // A key report notified by the mouse reaches the parser as a Bluetooth report.
    fake_->notify(FakeBluez::kNotify, {0x0A, 0x06, 0x00, 0x00, 0x00, 0x21, 0x00, 0x00});
    ASSERT_TRUE(pumpUntil([&] { return keys_.calls.size() >= 2; }));
    EXPECT_EQ(keys_.calls[0], "bt:1");
    EXPECT_EQ(keys_.calls[1], "key:21");

    // A firmware command goes with response to the firmware characteristic.
    ble.sendData({0x01, 0x00, 0x04}, ble.discoveredPeripheral(), ble.OTAWriteCharacteristic());
    ASSERT_TRUE(pumpUntil([&] { return fake_->writes.size() == 2; }));
    EXPECT_EQ(fake_->writes[1].path, FakeBluez::kOtaWrite);
    EXPECT_EQ(fake_->writes[1].type, "request");

    // The mouse disconnects: it is detached and the search starts again.
    info_.mouseInfoItem()->deviceConnectionMode = 2;
    fake_->setConnected(false);
    ASSERT_TRUE(pumpUntil([&] { return ble.discoveredPeripheral() == nullptr; }));
    EXPECT_EQ(refreshes, 1);
    EXPECT_EQ(info_.mouseInfoItem()->deviceConnectionMode, 0);
    EXPECT_TRUE(ble.isSearching());
    EXPECT_FALSE(called("Disconnect " + std::string(FakeBluez::kDevice)));

    fake_->setPowered(false);
    ASSERT_TRUE(pumpUntil([&] { return central.state() == BleCentralState::PoweredOff; }));
    EXPECT_FALSE(ble.isSearching());
}

TEST_F(BluezIntegration, StallingPeerGetsOneConnectAtATime) {
    BluezCentral central;
    BluetoothService ble(central, dispatch_, info_, router_, packets_, center_, [] {
        return std::vector<std::string>{"fff0", "b03f", "b03e",
                                        "0783fff1-8535-b5a0-7140-a304d2495cb8"};
    });
    fake_->holdConnect = true;
    central.start();
    ASSERT_TRUE(pumpUntil([&] { return central.state() == BleCentralState::PoweredOn; }));
    const std::string connect = "Connect " + std::string(FakeBluez::kDevice);
    const auto connects = [&] {
        return std::count(fake_->calls.begin(), fake_->calls.end(), connect);
    };

    // Rounds every second while the peer sits on the first Connect: no pile of calls.
    dispatch_.advance(2.0);
    ASSERT_TRUE(pumpUntil([&] { return connects() == 1; }));
    for (int round = 0; round < 5; ++round) {
        dispatch_.advance(1.0);
        pumpFor(std::chrono::milliseconds(50));  // the bus delivers whatever the round sent
    }
    EXPECT_EQ(connects(), 1);
    EXPECT_EQ(ble.discoveredPeripheral(), nullptr);

    // When the peer finally answers, the mouse is attached as usual.
    fake_->releaseConnects();
    ASSERT_TRUE(pumpUntil([&] { return ble.discoveredPeripheral() != nullptr; }));
}

}  // namespace
}  // namespace mivora

#include <giomm/init.h>
#include <glib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>

#include "core/HXUserInfoData.h"
#include "core/NotificationCenter.h"
#include "device/ConnectionDataManager.h"
#include "device/SendDataManage.h"
#include "device/ble/BluetoothManager.h"
#include "device/ble/BluetoothService.h"
#include "device/firmware/BluetoothFirmwareChannel.h"
#include "device/firmware/OTAManagerTest.h"
#include "fakes/FakeKeyEventSink.h"
#include "fakes/ManualDispatch.h"
#include "platform/linux/BluezCentral.h"
#include "support/FakeBluez.h"
#include "support/Wait.h"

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

    // Runs the main context and the link's queue until done says so.
    bool pumpUntil(const std::function<bool()>& done) {
        return test::waitUntil(done, [this] {
            bool busy = false;
            while (g_main_context_iteration(nullptr, FALSE)) busy = true;
            dispatch_.runPending();
            return busy;
        });
    }

    // A fresh fake, for tests that try it several ways.
    void restartFake(bool secondDevice = false) {
        fake_.reset();
        fake_ = std::make_unique<FakeBluez>(std::getenv("MIVORA_TEST_SYSTEM_BUS"), secondDevice);
        ASSERT_TRUE(fake_->ok()) << fake_->error();
    }

    bool called(const std::string& call) const {
        return std::find(fake_->calls.begin(), fake_->calls.end(), call) != fake_->calls.end();
    }

    std::vector<Bytes> writesTo(const char* path) const {
        std::vector<Bytes> out;
        for (const auto& w : fake_->writes)
            if (w.path == path) out.push_back(w.value);
        return out;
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

// The mouse's characteristics still hold values from long ago: an M-key release on the key
// characteristic and an old answer (base address 0x20000) on the firmware one. Subscribing
// reads them back, and BlueZ announces what it read as a Value change too, before or after its
// answer. Neither is a key press nor the answer to a firmware command; a real notification is.
TEST_F(BluezIntegration, ValuesReadBackAreNeitherKeysNorFirmwareAnswers) {
    const Bytes staleKey{0x0A, 0x06, 0x00, 0x00, 0x00, 0x28, 0x00, 0x00};
    const Bytes staleAnswer{0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00};
    Bytes image(1000, 0x11);
    image[359] = 0x51, image[360] = 0x52, image[361] = 0x52, image[362] = 0x51;
    const struct {
        const char* name;
        FakeBluez::ReadEcho echo;
    } cases[] = {{"echo before the answer", FakeBluez::ReadEcho::BeforeReply},
                 {"echo after the answer", FakeBluez::ReadEcho::AfterReply},
                 {"no echo", FakeBluez::ReadEcho::None}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        restartFake();
        fake_->readEcho = c.echo;
        fake_->hold(FakeBluez::kNotify, staleKey);
        fake_->hold(FakeBluez::kOtaRead, staleAnswer);
        keys_.calls.clear();
        BluezCentral central;
        BluetoothService ble(central, dispatch_, info_, router_, packets_, center_, [] {
            return std::vector<std::string>{"b03f", "b03e", "0783fff1-8535-b5a0-7140-a304d2495cb8"};
        });
        central.start();
        ASSERT_TRUE(pumpUntil([&] { return central.state() == BleCentralState::PoweredOn; }));
        dispatch_.advance(2.0);
        ASSERT_TRUE(pumpUntil([&] { return ble.discoveredPeripheral() != nullptr; }));
        ASSERT_TRUE(pumpUntil([&] { return called("ReadValue " + std::string(FakeBluez::kNotify)); }));
        pumpFor(std::chrono::milliseconds(100));
        EXPECT_TRUE(keys_.calls.empty()) << "the release read back is no key press";
        fake_->notify(FakeBluez::kNotify, {0x0A, 0x06, 0x00, 0x00, 0x00, 0x27, 0x00, 0x00});
        ASSERT_TRUE(pumpUntil([&] { return keys_.calls.size() >= 2; }));
        EXPECT_EQ(keys_.calls[1], "key:27");

        // The firmware mode reads the firmware characteristic back; the device stays silent.
        OTAManagerTest engine(dispatch_);
        engine.binData = image;
        ble.TestMethodWithState(true);
        ASSERT_TRUE(engine.startUpdateOTA(std::make_shared<BluetoothFirmwareChannel>(
            ble, router_, center_, ble.discoveredPeripheral(), ble.OTAWriteCharacteristic())));
        ASSERT_TRUE(pumpUntil([&] {
            engine.otaThread().waitIdle();
            return !writesTo(FakeBluez::kOtaWrite).empty() &&
                   called("ReadValue " + std::string(FakeBluez::kOtaRead));
        }));
        pumpFor(std::chrono::milliseconds(100));
        ASSERT_EQ(writesTo(FakeBluez::kOtaWrite).size(), 1u) << "no erase without an answer";
        EXPECT_EQ(writesTo(FakeBluez::kOtaWrite)[0][0], 0x01);

        // The real answer: base address 0x8000, and the erase starts there.
        fake_->notify(FakeBluez::kOtaRead, {0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x00, 0x00});
        ASSERT_TRUE(pumpUntil([&] { return writesTo(FakeBluez::kOtaWrite).size() == 2; }));
        EXPECT_EQ(writesTo(FakeBluez::kOtaWrite)[1],
                  (Bytes{0x03, 0x04, 0x00, 0x00, 0x80, 0x00, 0x00}));
        engine.cancelOTAUpdate();
        dispatch_.runPending();
        ble.TestMethodWithState(false);
        router_.bleOtaUpdateCallBack(nullptr);
    }
}

// A receiver of the same maker is connected as well, offering a listed service and the
// firmware characteristics but no command characteristic, and discovered after the mouse.
// The mouse stays the one whose protocol, cloud UUID and firmware characteristics the link
// holds: the firmware update's first command goes to the mouse.
TEST_F(BluezIntegration, ASecondSameMakerDeviceNeverGetsTheMousesCommands) {
    restartFake(true);
    BluezCentral central;
    BluetoothService ble(central, dispatch_, info_, router_, packets_, center_, [] {
        return std::vector<std::string>{"fff0", "b03f", "b03e",
                                        "0783fff1-8535-b5a0-7140-a304d2495cb8"};
    });
    central.start();
    ASSERT_TRUE(pumpUntil([&] { return central.state() == BleCentralState::PoweredOn; }));
    dispatch_.advance(2.0);
    const std::string secondOtaRead =
        FakeBluez::kSecondDevice + std::string(FakeBluez::kOtaRead).substr(
                                       std::string(FakeBluez::kDevice).size());
    ASSERT_TRUE(pumpUntil([&] {
        return ble.discoveredPeripheral() != nullptr && called("StartNotify " + secondOtaRead);
    }));
    pumpFor(std::chrono::milliseconds(100));
    EXPECT_EQ(ble.discoveredPeripheral()->identifier, "AA:BB:CC:DD:EE:FF");
    EXPECT_TRUE(ble.isNewAgreement());
    EXPECT_EQ(ble.uuid(), "0000b03f-0000-1000-8000-00805f9b34fb");
    ASSERT_NE(ble.OTAWriteCharacteristic(), nullptr);
    EXPECT_EQ(ble.OTAWriteCharacteristic()->handle, FakeBluez::kOtaWrite);

    Bytes image(1000, 0x22);
    image[359] = 0x51, image[360] = 0x52, image[361] = 0x52, image[362] = 0x51;
    OTAManagerTest engine(dispatch_);
    engine.binData = image;
    ble.TestMethodWithState(true);
    ASSERT_TRUE(engine.startUpdateOTA(std::make_shared<BluetoothFirmwareChannel>(
        ble, router_, center_, ble.discoveredPeripheral(), ble.OTAWriteCharacteristic())));
    ASSERT_TRUE(pumpUntil([&] {
        engine.otaThread().waitIdle();
        return !fake_->writes.empty() && fake_->writes.back().value[0] == 0x01;
    }));
    for (const auto& w : fake_->writes)
        EXPECT_EQ(w.path.rfind(FakeBluez::kDevice, 0), 0u) << w.path << " is not the mouse's";
    engine.cancelOTAUpdate();
    dispatch_.runPending();
    ble.TestMethodWithState(false);
    router_.bleOtaUpdateCallBack(nullptr);
}

}  // namespace
}  // namespace mivora

/*
 * Tests drive BluetoothService through the callbacks a BLE central would make (connect, service
 * and characteristic discovery, value updates, disconnection, power changes). A fake central
 * records each request as a string, and a manual dispatch advances virtual time. The Ble fixture
 * wires the service to a real ConnectionDataManager and BluetoothManager pair whose key output
 * lands in a fake sink. It also counts refresh notifications and feeds the service its UUID list
 * through a lambda. The tests check search timing, which peripheral is attached, the command and
 * firmware characteristics chosen, how notified values are routed, and what disconnection or power
 * loss clears.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "core/HXUserInfoData.h"
#include "core/NotificationCenter.h"
#include "device/ConnectionDataManager.h"
#include "device/SendDataManage.h"
#include "device/ble/BluetoothManager.h"
#include "device/ble/BluetoothService.h"
#include "fakes/FakeBleCentral.h"
#include "fakes/FakeKeyEventSink.h"
#include "fakes/ManualDispatch.h"

namespace mivora {
namespace {

using Bytes = std::vector<uint8_t>;
using C = BleCharacteristic;

// Exact bytes the service writes on its own 0.5 s after a mouse's link is ready; tests find it
// among the written values.
const Bytes kInfoRequest{0x0A, 0x04, 0xA0, 0x00, 0x00};
// A notification value which, once it reaches the parser, yields the key sink calls "bt:1" and
// "key:21".
const Bytes kKeyReport{0x0A, 0x06, 0x00, 0x00, 0x00, 0x21, 0x00, 0x00};

// Each call makes a new shared object, so tests compare characteristics by pointer identity, as
// with writeCharacteristic() == second.
BleCharacteristicPtr characteristic(const std::string& uuid, uint32_t properties) {
    return std::make_shared<BleCharacteristic>(BleCharacteristic{uuid, properties, uuid});
}

// A mouse: service B03F with notify B03E and write-without-response 0783FFF1-..., plus the
// firmware characteristics.
BlePeripheralPtr mouse(const std::string& id = "AA:BB") {
    auto p = std::make_shared<BlePeripheral>();
    p->identifier = id;
    p->name = "Mivora";
    auto s = std::make_shared<BleService>();
    s->uuid = "B03F";
    s->characteristics = {
        characteristic("B03E", C::kNotify | C::kRead),
        characteristic("0783FFF1-8535-B5A0-7140-A304D2495CB8", C::kWriteWithoutResponse),
        characteristic(BluetoothService::kOtaWriteUuid, C::kWrite),
        characteristic(BluetoothService::kOtaReadUuid, C::kNotify)};
    // Tests index characteristics[0] to [3] as notify, command, firmware write and firmware read,
    // so this order must stay.
    p->services = {s};
    return p;
}

// Members are built in declaration order: parser, router, packets, center and central exist before
// ble takes references to them, and moving ble above them would hand it unconstructed objects.
struct Ble {
    test::ManualDispatch dispatch;
    HXUserInfoData info;
    test::FakeKeyEventSink keys;
    // The first two collaborators are null; only the key sink is observed.
    ConnectionDataManager parser{nullptr, nullptr, &keys};
    BluetoothManager router{parser};
    SendDataManage packets{info};
    NotificationCenter center;
    test::FakeBleCentral central;
    // Lower case and with "b03f" twice, so the first test can show that the search filter is
    // upper-cased and holds each UUID once. The lambda below reads this member on each call, so
    // later push_backs take effect.
    std::vector<std::string> uuids{"fff0", "b03f", "b03e", "0783fff1-8535-b5a0-7140-a304d2495cb8",
                                   "b03f"};
    BluetoothService ble{
        central, dispatch, info, router, packets, center, [this] { return uuids; }};
    int refreshes = 0;
    // Counts each RefreshViewNotification post; Disconnections expects exactly one, and only when
    // an attached Bluetooth mouse is detached.
    NotificationCenter::Token token =
        center.addObserver("RefreshViewNotification", [this] { ++refreshes; });

    // What the central does when it connects a peripheral and discovers everything.
    void discover(const BlePeripheralPtr& p) {
        ble.didConnect(p);
        ble.didDiscoverServices(p, std::nullopt);
        for (const auto& s : p->services) ble.didDiscoverCharacteristics(p, s, std::nullopt);
    }
    // Full path to an attached mouse: power on, let the 2 s search delay pass so the central's
    // connect is issued, then replay discovery.
    void attach(const BlePeripheralPtr& p) {
        central.connectedPeripherals = {p};
        ble.centralDidUpdateState(BleCentralState::PoweredOn);
        dispatch.advance(2.0);
        discover(p);
    }
    // Exact-match count over every call the fake central recorded.
    size_t count(const std::string& call) const {
        return std::count(central.calls.begin(), central.calls.end(), call);
    }
};

TEST(BluetoothService, AttachesAMouseTwoSecondsAfterPowerOnWithoutBlocking) {
    Ble b;
    auto p = mouse();
    b.central.connectedPeripherals = {p};
    b.ble.centralDidUpdateState(BleCentralState::PoweredOn);
    // Power-on schedules the first search 2 s later: at 1.99 s nothing has been retrieved, at 2.00
    // s one retrieve has run.
    b.dispatch.advance(1.99);
    EXPECT_EQ(b.central.retrieves, 0);
    b.dispatch.advance(0.01);
    EXPECT_EQ(b.central.retrieves, 1);
    // Every UUID of the list once, in the form the central compares.
    EXPECT_EQ(
        b.central.lastFilter,
        (std::vector<std::string>{"FFF0", "B03F", "B03E", "0783FFF1-8535-B5A0-7140-A304D2495CB8"}));
    // The search only asks the central to connect; the connection and discovery callbacks are
    // played by the test further down.
    EXPECT_EQ(b.central.calls, std::vector<std::string>{"connect:AA:BB"});
    ASSERT_EQ(b.ble.deviceList().size(), 1u);
    b.dispatch.advance(1.0);  // not ready yet: the round repeats, the list does not grow
    EXPECT_EQ(b.ble.deviceList().size(), 1u);
    // The peripheral stays pending until discovery finishes and it is attached.
    EXPECT_EQ(b.ble.pendingConnections(), std::set<std::string>{"AA:BB"});

    b.discover(p);
    EXPECT_EQ(b.ble.discoveredPeripheral(), p);
    EXPECT_TRUE(b.ble.connected());
    EXPECT_FALSE(b.ble.isSearching());
    // Attaching subscribes once each to the mouse's notify characteristic and to the firmware read
    // characteristic.
    EXPECT_EQ(b.count("notify:1:AA:BB/B03E"), 1u);
    EXPECT_EQ(b.count("notify:1:AA:BB/" + std::string(BluetoothService::kOtaReadUuid)), 1u);
    EXPECT_EQ(b.ble.OTAWriteCharacteristic()->uuid, BluetoothService::kOtaWriteUuid);

    // The info request follows 0.5 s after the link is ready, written without response because
    // this command characteristic lacks kWrite.
    b.dispatch.advance(0.49);
    EXPECT_TRUE(b.central.written.empty());
    b.dispatch.advance(0.01);
    ASSERT_EQ(b.central.written.size(), 1u);
    EXPECT_EQ(b.central.written[0].value, kInfoRequest);
    EXPECT_FALSE(b.central.written[0].withResponse);
    // Virtual time is now 2 + 1 + 0.5 + 5 = 8.5 s, and the search has run exactly one more round
    // while the mouse is attached.
    b.dispatch.advance(5);
    EXPECT_EQ(b.central.retrieves, 2);
}

TEST(BluetoothService, ProtocolAndCloudUuidFromTheServices) {
    struct Case {
        std::vector<std::string> services;
        bool isNew;
        std::optional<std::string> uuid;
    };
    // In these cases isNewAgreement() is false whenever FFF0 is listed. uuid() is nullopt for 180A
    // alone; otherwise it is the last listed known UUID in lower case, between "0000" and
    // "-0000-1000-8000-00805f9b34fb". The second case shows this applies even to a 128-bit UUID.
    const Case cases[] = {
        {{"180A", "FFF0"}, false, "0000fff0-0000-1000-8000-00805f9b34fb"},
        {{"0783FFF1-8535-B5A0-7140-A304D2495CB8"},
         true,
         "00000783fff1-8535-b5a0-7140-a304d2495cb8-0000-1000-8000-00805f9b34fb"},
        {{"FFF0", "B03F"}, false, "0000b03f-0000-1000-8000-00805f9b34fb"},  // the last listed
        {{"180A"}, true, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.services[0]);
        Ble b;
        auto p = std::make_shared<BlePeripheral>();
        p->identifier = "P";
        for (const auto& u : c.services)
            p->services.push_back(std::make_shared<BleService>(BleService{u, {}, u}));
        // Every case gets a write-without-response characteristic on its first service, so the
        // link becomes ready and the peripheral is attached.
        p->services[0]->characteristics = {
            characteristic("0783FFF1-8535-B5A0-7140-A304D2495CB8", C::kWriteWithoutResponse)};
        b.ble.didDiscoverServices(p, std::nullopt);
        // Service discovery asks for the first service's characteristics, and the recorded call
        // names that service.
        EXPECT_EQ(b.count("chars:P/" + c.services[0]), 1u);
        EXPECT_FALSE(b.ble.isNewAgreement()) << "a peripheral not attached yet says nothing";
        EXPECT_EQ(b.ble.uuid(), std::nullopt);
        // Protocol and uuid are taken only once characteristics are discovered and the peripheral
        // is attached.
        for (const auto& s : p->services) b.ble.didDiscoverCharacteristics(p, s, std::nullopt);
        ASSERT_EQ(b.ble.discoveredPeripheral(), p);
        EXPECT_EQ(b.ble.isNewAgreement(), c.isNew);
        EXPECT_EQ(b.ble.uuid(), c.uuid);
    }
}

TEST(BluetoothService, CommandCharacteristicAndWriteType) {
    struct Case {
        const char* name;
        uint32_t properties;
        bool ready;
        bool withResponse;
    };
    // kWrite alongside write-without-response makes every write ask for a response. kWrite alone
    // never qualifies, so no link is ready, nothing is attached and nothing is written.
    const Case cases[] = {
        {"write and write without response", C::kWrite | C::kWriteWithoutResponse, true, true},
        {"write without response only", C::kWriteWithoutResponse, true, false},
        {"write only is never the command characteristic", C::kWrite, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ble b;
        auto p = mouse();
        p->services[0]->characteristics[1]->properties = c.properties;
        b.attach(p);
        // Sent before the 0.5 s wait, so it is written ahead of the info request.
        b.ble.sendData({0x0A, 0x03, 0x22, 0x05});
        b.dispatch.advance(0.5);
        if (!c.ready) {
            EXPECT_EQ(b.ble.discoveredPeripheral(), nullptr);
            EXPECT_TRUE(b.central.written.empty());
            continue;
        }
        ASSERT_EQ(b.central.written.size(), 2u);
        EXPECT_EQ(b.central.written[0].value, (Bytes{0x0A, 0x03, 0x22, 0x05}));  // unpadded
        EXPECT_EQ(b.central.written[1].value, kInfoRequest);
        for (const auto& w : b.central.written) EXPECT_EQ(w.withResponse, c.withResponse);
    }
}

TEST(BluetoothService, TwoWritableCharacteristicsSignalReadyTwice) {
    // A second write-without-response characteristic replaces the first as command characteristic,
    // and each one signals readiness, so two info requests are written.
    Ble b;
    auto p = mouse();
    auto second = characteristic("B03E", C::kWriteWithoutResponse);
    b.uuids.push_back("b03e");
    p->services[0]->characteristics.push_back(second);
    b.attach(p);
    EXPECT_EQ(b.ble.writeCharacteristic(), second);
    b.dispatch.advance(0.5);
    EXPECT_EQ(b.central.written.size(), 2u);
}

TEST(BluetoothService, OnlyTheAttachedMouseReachesTheParser) {
    Ble b;
    auto p = mouse();
    auto stranger = mouse("CC:DD");
    b.attach(p);
    const auto& notifyChar = p->services[0]->characteristics[0];

    // Subscribing reads the value back; what was read is the characteristic's last value,
    // however old, and reaches neither the parser nor a firmware consumer.
    b.ble.didUpdateNotificationState(p, notifyChar, std::nullopt);
    EXPECT_EQ(b.count("read:AA:BB/B03E"), 1u);
    b.ble.didReadValue(p, notifyChar, kKeyReport, std::nullopt);

    // A notification from a peripheral that is not attached, and one carrying an error, are both
    // dropped before the parser.
    b.ble.didUpdateValue(stranger, notifyChar, kKeyReport, std::nullopt);
    b.ble.didUpdateValue(p, notifyChar, kKeyReport, std::string("failed"));
    EXPECT_TRUE(b.keys.calls.empty());
    b.ble.didUpdateValue(p, notifyChar, kKeyReport, std::nullopt);
    EXPECT_EQ(b.keys.calls, (std::vector<std::string>{"bt:1", "key:21"}));

    // While the firmware consumer is set everything goes there; removing it restores the parser.
    std::vector<std::string> firmware;
    // While this callback is set, notified values go to it as lower-case hex plus the
    // characteristic UUID. Read values are not forwarded: only 01ab arrives, not 01cd.
    b.router.bleOtaUpdateCallBack(
        [&](const std::string& hex, const Bytes&, const std::string& uuid) {
            firmware.push_back(uuid + ":" + hex);
        });
    b.ble.didUpdateValue(p, notifyChar, {0x01, 0xAB}, std::nullopt);
    b.ble.didReadValue(p, notifyChar, {0x01, 0xCD}, std::nullopt);
    b.router.bleOtaUpdateCallBack(nullptr);
    b.ble.didUpdateValue(p, notifyChar, kKeyReport, std::nullopt);
    EXPECT_EQ(firmware, std::vector<std::string>{"B03E:01ab"});
    // The restored parser adds two key-sink calls to the earlier two.
    EXPECT_EQ(b.keys.calls.size(), 4u);
}

TEST(BluetoothService, Disconnections) {
    struct Case {
        const char* name;
        bool ready;
        bool attachedGoes;  // else another peripheral goes
        int64_t mode;
        bool detached;
    };
    // Mode 2 is Bluetooth and 1 is USB. Only the ready, attached mouse in mode 2 is detached: its
    // record is replaced and one refresh is posted. In mode 1 the link is still cancelled and
    // searching resumes, but the record and peripheral stay.
    const Case cases[] = {
        {"attached mouse, Bluetooth current", true, true, 2, true},
        {"attached mouse, USB current", true, true, 1, false},
        {"another peripheral", true, false, 2, false},
        {"before the link was ready", false, true, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ble b;
        auto p = mouse();
        // Without a write-without-response characteristic the link never becomes ready, so nothing
        // is attached.
        if (!c.ready) p->services[0]->characteristics[1]->properties = C::kNotify;
        b.attach(p);
        b.dispatch.advance(0.5);
        auto record = b.info.mouseInfoItem();
        record->deviceConnectionMode = c.mode;
        // A handled disconnection restarts the search; otherwise searching keeps its earlier
        // state.
        const bool wasSearching = b.ble.isSearching();
        b.ble.didDisconnect(c.attachedGoes ? p : mouse("CC:DD"), std::nullopt);

        // Detaching swaps in a new mouse record instead of editing the old one, hence the pointer
        // comparison.
        EXPECT_EQ(b.info.mouseInfoItem() != record, c.detached);
        EXPECT_EQ(b.refreshes, c.detached ? 1 : 0);
        EXPECT_EQ(b.count("cancel:AA:BB"), c.ready && c.attachedGoes ? 1u : 0u);
        const bool handled = c.ready && c.attachedGoes;
        EXPECT_EQ(b.ble.isSearching(), handled || wasSearching);
        EXPECT_EQ(b.ble.discoveredPeripheral() == nullptr, c.detached || !c.ready);
        if (c.detached) {
            // The command characteristic stays, but nothing is written without a mouse.
            EXPECT_NE(b.ble.writeCharacteristic(), nullptr);
            const size_t before = b.central.written.size();
            b.ble.sendData({0x0A, 0x03, 0x22, 0x05});
            EXPECT_EQ(b.central.written.size(), before);
        }
    }
}

TEST(BluetoothService, LinkStateForTheReportHandlers) {
    Ble b;
    // BleLinkState is the read-only view the report handlers receive. Its service UUIDs clear on
    // disconnection, but the command characteristic's UUID is kept.
    const BleLinkState& state = b.ble;
    EXPECT_EQ(state.writeCharacteristicUUID(), "");
    EXPECT_TRUE(state.peripheralServiceUUIDs().empty());
    b.attach(mouse());
    EXPECT_EQ(state.writeCharacteristicUUID(), "0783FFF1-8535-B5A0-7140-A304D2495CB8");
    EXPECT_EQ(state.peripheralServiceUUIDs(), std::vector<std::string>{"B03F"});
    EXPECT_TRUE(state.isNewAgreement());
    b.ble.didDisconnect(b.ble.discoveredPeripheral(), std::nullopt);
    EXPECT_TRUE(state.peripheralServiceUUIDs().empty());
    EXPECT_EQ(state.writeCharacteristicUUID(), "0783FFF1-8535-B5A0-7140-A304D2495CB8");
}

TEST(BluetoothService, PowerOffStopsTheSearchAndPowerOnRestartsIt) {
    Ble b;
    b.ble.centralDidUpdateState(BleCentralState::PoweredOn);
    b.dispatch.advance(0.5);
    // Power-off inside the 2 s delay cancels the scheduled search, so no retrieve happens at all.
    b.ble.centralDidUpdateState(BleCentralState::PoweredOff);  // before the search started
    b.dispatch.advance(5);
    EXPECT_EQ(b.central.retrieves, 0);

    b.ble.centralDidUpdateState(BleCentralState::PoweredOn);
    b.dispatch.advance(3);
    // The first round runs at 2 s and a second by 3 s.
    EXPECT_EQ(b.central.retrieves, 2);
    b.ble.centralDidUpdateState(BleCentralState::PoweredOff);
    // Power-off stops searching at once, and no further rounds run.
    EXPECT_FALSE(b.ble.isSearching());
    b.dispatch.advance(5);
    EXPECT_EQ(b.central.retrieves, 2);
    b.ble.centralDidUpdateState(BleCentralState::PoweredOn);
    b.dispatch.advance(2);
    // Power-on again restarts with the same 2 s delay.
    EXPECT_EQ(b.central.retrieves, 3);
}

TEST(BluetoothService, FirmwareModeKeepsTheMouseAndSwitchesTheAnswerChannel) {
    Ble b;
    auto p = mouse();
    b.attach(p);
    b.ble.TestMethodWithState(true);
    const std::string otaRead = "AA:BB/" + std::string(BluetoothService::kOtaReadUuid);
    // Firmware mode subscribes to the firmware read characteristic a second time: once at attach
    // and once now.
    EXPECT_EQ(b.count("notify:1:" + otaRead), 2u);

    // Another mouse's discovery during the update changes nothing of the link; the updating
    // mouse's own rediscovery (after its reboot) replaces its characteristics.
    auto other = mouse("CC:DD");
    b.discover(other);
    EXPECT_EQ(b.ble.discoveredPeripheral(), p);
    EXPECT_EQ(b.ble.writeCharacteristic(), p->services[0]->characteristics[1]);
    EXPECT_EQ(b.ble.OTAWriteCharacteristic(), p->services[0]->characteristics[2]);
    auto rebooted = mouse();
    p->services = rebooted->services;
    b.discover(p);
    EXPECT_EQ(b.ble.discoveredPeripheral(), p);
    EXPECT_EQ(b.ble.writeCharacteristic(), rebooted->services[0]->characteristics[1]);
    EXPECT_EQ(b.ble.OTAWriteCharacteristic(), rebooted->services[0]->characteristics[2]);

    // The engine writes from its worker thread; the write happens on the main loop.
    const size_t before = b.central.written.size();
    // sendData from another thread only queues the write; it reaches the central when the main
    // loop runs its pending work.
    std::thread worker([&] {
        b.ble.sendData({0x01, 0x00, 0x04}, b.ble.discoveredPeripheral(),
                       b.ble.OTAWriteCharacteristic());
    });
    worker.join();
    EXPECT_EQ(b.central.written.size(), before);
    b.dispatch.runPending();
    ASSERT_EQ(b.central.written.size(), before + 1);
    // Firmware writes ask for a response.
    EXPECT_TRUE(b.central.written.back().withResponse);

    b.ble.TestMethodWithState(false);
    // Leaving firmware mode unsubscribes once and ends the OTA state.
    EXPECT_EQ(b.count("notify:0:" + otaRead), 1u);
    EXPECT_FALSE(b.ble.isOTAWorking());
}

// A second device of the same maker is connected too. Whatever order the two are discovered in,
// the link's protocol, cloud UUID and command and firmware characteristics are the attached
// mouse's, and stay so after it goes away.
TEST(BluetoothService, ASecondSameMakerPeripheralNeverTakesOverTheAttachedOnesFields) {
    Ble b;
    auto p = mouse();
    b.attach(p);
    // A receiver of the same maker: the old protocol, another listed service.
    auto other = mouse("CC:DD");
    other->services[0]->uuid = "FFF0";
    // The other peripheral is discovered while firmware mode is on, so the attached mouse is kept.
    b.ble.TestMethodWithState(true);  // during an update
    b.discover(other);
    b.ble.TestMethodWithState(false);
    EXPECT_EQ(b.ble.discoveredPeripheral(), p);
    EXPECT_TRUE(b.ble.isNewAgreement());
    EXPECT_EQ(b.ble.uuid(), "0000b03f-0000-1000-8000-00805f9b34fb");
    EXPECT_EQ(b.ble.OTAWriteCharacteristic(), p->services[0]->characteristics[2]);
    EXPECT_EQ(b.ble.OTAReadCharacteristic(), p->services[0]->characteristics[3]);
    b.central.written.clear();
    b.central.calls.clear();
    // Command data goes to the mouse's command characteristic and firmware data to its firmware
    // write characteristic; the fake records them as write:cmd and write:req.
    b.ble.sendData({0x0A, 0x03, 0x22, 0x05});
    b.ble.sendData({0x01, 0x00, 0x04}, b.ble.discoveredPeripheral(),
                   b.ble.OTAWriteCharacteristic());
    EXPECT_EQ(b.central.calls,
              (std::vector<std::string>{"write:cmd:AA:BB/0783FFF1-8535-B5A0-7140-A304D2495CB8",
                                        "write:req:AA:BB/" +
                                            std::string(BluetoothService::kOtaWriteUuid)}));

    // Gone: the fields stay the mouse's; the other one is attached only by the next search.
    b.info.mouseInfoItem()->deviceConnectionMode = 2;
    b.ble.didDisconnect(p, std::nullopt);
    EXPECT_EQ(b.ble.uuid(), "0000b03f-0000-1000-8000-00805f9b34fb");
    EXPECT_TRUE(b.ble.isNewAgreement());
    // Once discovered again, the other receiver is attached and its FFF0 service sets the old
    // protocol and its own uuid.
    b.discover(other);
    EXPECT_EQ(b.ble.discoveredPeripheral(), other);
    EXPECT_FALSE(b.ble.isNewAgreement());
    EXPECT_EQ(b.ble.uuid(), "0000fff0-0000-1000-8000-00805f9b34fb");
    EXPECT_EQ(b.ble.OTAWriteCharacteristic(), other->services[0]->characteristics[2]);
}

}  // namespace
}  // namespace mivora

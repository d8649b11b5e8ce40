/*
 * Runs the update engine over the real transport stack instead of a scripted device. UsbManager
 * sits on a fake HID backend and BluetoothService on a fake BLE central, with the real
 * ConnectionDataManager parser and BluetoothManager router. TransportFirmwareRoads joins them and
 * hands the engine its USB or Bluetooth channel. Tests play the mouse by hand, answering each
 * written command with answerTo and running pending dispatch tasks. They then check what reached
 * the wire, that key reports stay away from the parser while the router's otaUpdateBlock is set,
 * and that completion, link loss or a missing link end the update with the expected failure text.
 */
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/HXUserInfoData.h"
#include "core/NotificationCenter.h"
#include "device/ConnectionDataManager.h"
#include "device/SendDataManage.h"
#include "device/ble/BluetoothManager.h"
#include "device/ble/BluetoothService.h"
#include "device/firmware/OTAManagerTest.h"
#include "device/firmware/TransportFirmwareRoads.h"
#include "device/usb/UsbManager.h"
#include "fakes/FakeBleCentral.h"
#include "fakes/FakeHidBackend.h"
#include "fakes/FakeKeyEventSink.h"
#include "fakes/ManualDispatch.h"

namespace mivora {
namespace {

using Bytes = std::vector<uint8_t>;
using C = BleCharacteristic;

// An 8-byte key report for the key characteristic; during an update it must not reach the parser.
const Bytes kKeyReport{0x0A, 0x06, 0x00, 0x00, 0x00, 0x21, 0x00, 0x00};

// The same fixed seed serves every size, and the marker is always written, so sizes here must be
// at least 363 bytes.
Bytes firmware(size_t size) {
    std::mt19937 random(3);
    Bytes image(size);
    for (auto& b : image) b = static_cast<uint8_t>(random());
    image[359] = 0x51;
    image[360] = 0x52;
    image[361] = 0x52;
    image[362] = 0x51;
    return image;
}

// What the mouse answers to a firmware command: success, with the base address 0x8000 for the
// base-address request.
Bytes answerTo(const Bytes& command, size_t size) {
    // Answers are zeros sized to the road's report; for opcode 0x01 byte 5 is 0x80, so bytes 4 to
    // 7 read 00 80 00 00, which is 0x8000 little-endian.
    Bytes answer(size, 0);
    if (!command.empty() && command[0] == 0x01) answer[5] = 0x80;
    return answer;
}

BleCharacteristicPtr characteristic(const std::string& uuid, uint32_t properties) {
    return std::make_shared<BleCharacteristic>(BleCharacteristic{uuid, properties, uuid});
}

class Recorder : public OTAManagerTestDelegate {
  public:
    void onOTAUpdateStart(OTAManagerTest&) override {}
    void onOTAUpdateStatusDidChange(OTAManagerTest&, float) override {}
    void onOTAUpdateStatusCompletion(OTAManagerTest&) override { ++completions; }
    void onOTAUpdateStatusFailure(OTAManagerTest&, const OTAError& e) override {
        failures.push_back(e.localizedDescription);
    }
    int completions = 0;
    std::vector<std::string> failures;
};

// Both real links over fake backends, the real parser and router, and the engine.
struct Links {
    test::ManualDispatch dispatch;
    HXUserInfoData info;
    test::FakeKeyEventSink keys;
    // The parser gets only the key sink, so key reports that reach it show up in keys.calls.
    ConnectionDataManager parser{nullptr, nullptr, &keys};
    NotificationCenter center;
    test::FakeHidBackend backend;
    UsbManager usb{backend, dispatch, info,
                   parser,  center,   [] {
                       return std::vector<nlohmann::json>{}; }};
    BluetoothManager router{parser};
    SendDataManage packets{info};
    test::FakeBleCentral central;
    BluetoothService ble{
        central, dispatch, info, router, packets, center, [] {
            return std::vector<std::string>{"b03f", "b03e", "0783fff1-8535-b5a0-7140-a304d2495cb8"};
        }};
    // Joins both links, the router and the notification centre, and supplies the channels the
    // engine sends over.
    TransportFirmwareRoads roads{usb, ble, router, center};
    OTAManagerTest engine{dispatch};
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
    BleCharacteristicPtr keyChar = characteristic("B03E", C::kNotify);
    BleCharacteristicPtr otaWrite = characteristic(BluetoothService::kOtaWriteUuid, C::kWrite);
    BleCharacteristicPtr otaRead = characteristic(BluetoothService::kOtaReadUuid, C::kNotify);

    Links() { engine.delegate = recorder; }

    // Builds one peripheral with the key, write-without-response and both firmware
    // characteristics, then feeds the service its callbacks in connection order: power on,
    // connect, services, characteristics. The clock advances let the service's timed steps run, so
    // the link is ready before a test begins.
    BlePeripheralPtr attachMouse() {
        auto p = std::make_shared<BlePeripheral>();
        p->identifier = "AA:BB";
        auto s = std::make_shared<BleService>();
        s->uuid = "B03F";
        s->characteristics = {
            keyChar,
            characteristic("0783FFF1-8535-B5A0-7140-A304D2495CB8", C::kWriteWithoutResponse),
            otaWrite, otaRead};
        p->services = {s};
        central.connectedPeripherals = {p};
        ble.centralDidUpdateState(BleCentralState::PoweredOn);
        dispatch.advance(2.0);
        ble.didConnect(p);
        ble.didDiscoverServices(p, std::nullopt);
        ble.didDiscoverCharacteristics(p, s, std::nullopt);
        dispatch.advance(1.0);
        return p;
    }
    // Lets the worker's first step finish, then runs queued tasks without moving the clock.
    void runWorker() {
        engine.otaThread().waitIdle();
        dispatch.runPending();
    }
};

TEST(FirmwareRoads, UsbUpdateThroughTheFirmwareInterface) {
    Links l;
    auto ota = std::make_shared<test::FakeHidDevice>(0x046A, 0x0001, 0x0001, 0);
    l.backend.attach(ota);
    // Opens the firmware interface; its first write is a 0x0A opening report that gets no answer,
    // so answering starts at index 1.
    l.roads.otaStartsOpen();
    l.engine.binData = firmware(1000);
    l.engine.usbChannel = l.roads.usbChannel();
    ASSERT_TRUE(l.engine.startUpdateOTA(int64_t{1}));
    l.runWorker();
    // The mouse answers each 64-byte report with one of its own.
    for (size_t answered = 1; answered < ota->writes.size() && answered < 100; ++answered) {
        // Each answer lets the engine write the next report, so writes grows while the loop runs;
        // the cap of 100 stops a runaway.
        ota->deliver(answerTo(ota->writes[answered].report, 64));
        l.dispatch.runPending();
    }
    EXPECT_EQ(l.recorder->completions, 1);
    // 1000 bytes need one erase and 19 writes, since 18 × 55 = 990 leaves 10 bytes.
    ASSERT_EQ(ota->writes.size(), 1u + 1 + 1 + 19 + 1);  // opening, base, erase, writes, reboot
    EXPECT_EQ(ota->writes[0].report[0], 0x0A);
    for (const auto& w : ota->writes) {
        EXPECT_EQ(w.reportId, 0);
        EXPECT_EQ(w.report.size(), 64u);
    }
    // The base request is padded with zeros to a whole 64-byte report and sent with report id 0.
    Bytes baseRequest{0x01, 0x00, 0x04};
    baseRequest.resize(64, 0);
    EXPECT_EQ(ota->writes[1].report, baseRequest);
}

TEST(FirmwareRoads, BluetoothUpdateTakesOnlyFirmwareAnswersAndHandsTheRouterBack) {
    Links l;
    auto p = l.attachMouse();
    l.ble.TestMethodWithState(true);
    l.engine.binData = firmware(1000);
    const size_t first = l.central.written.size();  // after the link's own information request
    ASSERT_TRUE(l.engine.startUpdateOTA(l.roads.bluetoothChannel()));
    l.runWorker();

    const size_t keysBefore = l.keys.calls.size();
    size_t answered = first;
    // Answers follow send order, one per written command, until no new command appears.
    while (l.central.written.size() > answered && answered < 100) {
        // A key report and an audio-sized value on the mouse's own characteristic in between:
        // neither moves the exchange on nor reaches the parser during the update.
        const size_t before = l.central.written.size();
        l.ble.didUpdateValue(p, l.keyChar, kKeyReport, std::nullopt);
        l.ble.didUpdateValue(p, l.keyChar, Bytes(64, 0), std::nullopt);
        l.dispatch.runPending();
        // Neither the key report nor the 64-byte value on the key characteristic produces a
        // command.
        EXPECT_EQ(l.central.written.size(), before);
        l.ble.didUpdateValue(p, l.otaRead, answerTo(l.central.written[answered].value, 8),
                             std::nullopt);
        ++answered;
        l.dispatch.runPending();
    }
    EXPECT_EQ(l.recorder->completions, 1);
    // Base request, erase, 19 writes and reboot were each answered once.
    EXPECT_EQ(answered - first, 1u + 1 + 19 + 1);
    // The last command, the reboot, goes as a write with response.
    EXPECT_TRUE(l.central.written.back().withResponse);
    EXPECT_EQ(l.keys.calls.size(), keysBefore);

    // Finished: key presses reach the parser again.
    l.ble.didUpdateValue(p, l.keyChar, kKeyReport, std::nullopt);
    EXPECT_GT(l.keys.calls.size(), keysBefore);
    EXPECT_FALSE(l.router.otaUpdateBlock);
}

TEST(FirmwareRoads, BluetoothLinkDropEndsTheUpdateAndFreesTheRouter) {
    Links l;
    auto p = l.attachMouse();
    l.engine.binData = firmware(1000);
    const size_t first = l.central.written.size();
    ASSERT_TRUE(l.engine.startUpdateOTA(l.roads.bluetoothChannel()));
    l.runWorker();
    ASSERT_EQ(l.central.written.size(), first + 1);
    l.ble.didUpdateValue(p, l.otaRead, answerTo(l.central.written[first].value, 8), std::nullopt);
    l.dispatch.runPending();
    // After the base answer the erase is out and the router is blocked; the drop must undo both.
    ASSERT_TRUE(l.router.otaUpdateBlock);

    l.ble.didDisconnect(p, std::nullopt);
    l.dispatch.runPending();
    EXPECT_EQ(l.recorder->failures, std::vector<std::string>{"Code: 10011, link lost"});
    EXPECT_FALSE(l.router.otaUpdateBlock);
    EXPECT_FALSE(l.engine.isRunning());
}

TEST(FirmwareRoads, NoPeripheralNoBluetoothRoad) {
    Links l;
    // Without a connected peripheral bluetoothChannel is null, and startUpdateOTA refuses it with
    // a failure reported to the delegate.
    EXPECT_EQ(l.roads.bluetoothChannel(), nullptr);
    l.engine.binData = firmware(1000);
    EXPECT_FALSE(l.engine.startUpdateOTA(l.roads.bluetoothChannel()));
    l.dispatch.runPending();
    EXPECT_EQ(l.recorder->failures,
              std::vector<std::string>{"Code: 10011, firmware link unavailable"});
}

// A firmware write characteristic that allows no kind of write: the firmware road says so for
// each command and sends nothing. Command packets written to such a characteristic stay
// silent, as before.
TEST(FirmwareRoads, AFirmwareCharacteristicThatAllowsNoWriteIsLogged) {
    Links l;
    // Set before attachMouse so the service sees these properties from discovery on.
    l.otaWrite->properties = C::kRead | C::kNotify;
    auto p = l.attachMouse();
    const size_t before = l.central.written.size();
    l.engine.binData = firmware(1000);
    testing::internal::CaptureStdout();
    ASSERT_TRUE(l.engine.startUpdateOTA(l.roads.bluetoothChannel()));
    l.runWorker();
    l.ble.sendData(Bytes{0x0A, 0x04, 0xA0, 0x00, 0x00}, p, l.otaWrite);
    l.dispatch.runPending();
    const std::string log = testing::internal::GetCapturedStdout();
    size_t lines = 0;
    // Counts occurrences of the logged message, searching on from one past each hit.
    for (size_t at = log.find("该字段不可写！"); at != std::string::npos;
         at = log.find("该字段不可写！", at + 1))
        ++lines;
    EXPECT_EQ(lines, 1u) << "the base-address request only; the packet is silent\n" << log;
    // Nothing reaches the central at all.
    EXPECT_EQ(l.central.written.size(), before);
}

}  // namespace
}  // namespace mivora

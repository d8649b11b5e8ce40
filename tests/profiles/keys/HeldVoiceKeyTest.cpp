/*
 * Checks that a voice session started by holding the voice key still ends when its release can
 * never arrive: the mouse leaves over USB or Bluetooth LE, or the longest session time runs out.
 * HeldKey builds the real dispatcher, parser and both link managers over fake devices, so a report
 * travels from the fake device through UsbManager or BluetoothService into ConnectionDataManager
 * and on to PressEventManager. The dispatcher's calls land in RecordingPressEventHost as strings
 * and are compared with kStart and kEnd. ManualDispatch's virtual clock drives the session timer,
 * and the host's own clock is advanced separately.
 */
#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/HXUserInfoData.h"
#include "core/NotificationCenter.h"
#include "core/storage/UserDefaults.h"
#include "device/ConnectionDataManager.h"
#include "device/SendDataManage.h"
#include "device/ble/BluetoothManager.h"
#include "device/ble/BluetoothService.h"
#include "device/usb/UsbManager.h"
#include "fakes/FakeBleCentral.h"
#include "fakes/FakeHidBackend.h"
#include "fakes/ManualDispatch.h"
#include "fakes/RecordingPressEventHost.h"
#include "profiles/keys/PressEventManager.h"
#include "support/TempHome.h"

namespace mivora {
namespace {

using Bytes = std::vector<uint8_t>;
using Calls = std::vector<std::string>;
using KS = PressEventHost::KeySetting;
using C = BleCharacteristic;

// Eight-byte key report whose code sits at byte 5; sending it with code 0x21 gives the same calls,
// kStart, as pressEventHandle(21).
Bytes key(uint8_t code) {
    return {0x0A, 0x06, 0x00, 0x00, 0x00, code, 0x00, 0x00};
}

// The uuid fills both the first and the third field of the characteristic.
BleCharacteristicPtr characteristic(const std::string& uuid, uint32_t properties) {
    return std::make_shared<BleCharacteristic>(BleCharacteristic{uuid, properties, uuid});
}

// The dispatcher with its watch, behind the real parser and both real links over fakes.
struct HeldKey {
    // Members are built in declaration order, so each one here exists before the later members
    // that take it by reference; reordering them would hand out references to unbuilt objects.
    test::TempHome home;
    test::ManualDispatch dispatch;
    HXUserInfoData info;
    NotificationCenter center;
    // Settings live under the temporary home, so a stored session limit from one case never
    // reaches the next fixture.
    UserDefaults defaults{"mivora", home.root() / "config"};
    test::RecordingPressEventHost host;
    PressEventManager keys{host, dispatch, center, info, defaults};
    ConnectionDataManager parser{nullptr, nullptr, &keys};
    test::FakeHidBackend backend;
    // The last argument lists the accepted vendor and product ids; the fake device in the USB case
    // is built with the same pair, so it is taken up.
    UsbManager usb{backend, dispatch, info, parser, center, [] {
                       return std::vector<nlohmann::json>{{{"vid", "0xE1A5"}, {"pid", "0x0105"}}};
                   }};
    BluetoothManager router{parser};
    SendDataManage packets{info};
    test::FakeBleCentral central;
    // Service uuids are listed in lower case while the peripheral reports upper case; the
    // Bluetooth case only reaches kStart if that match ignores case.
    BluetoothService ble{central, dispatch, info, router, packets, center,
                         [] { return std::vector<std::string>{"b03f", "b03e", "b03d"}; }};
    // Notify characteristic whose value updates carry the key reports; attachMouse puts it into
    // the mouse's service.
    BleCharacteristicPtr keyChar = characteristic("B03E", C::kNotify);

    HeldKey() {
        // voiceKeyLong 23 is the function the voice key's hold starts, giving "start:23/21".
        host.functions = {{KS::voiceKeyLong, 23}, {KS::voiceKeyShort, 7}};
    }
    // Makes the mouse with serial S1 the current one; the Bluetooth case passes mode 2 and the USB
    // case mode 1.
    void current(int64_t mode) {
        auto item = std::make_shared<HXMouseInfoItem>();
        item->sn = "S1";
        item->deviceConnectionMode = mode;
        info.setMouseInfoItem(item);
    }
    // Runs connect, service discovery and characteristic discovery in the order a central reports
    // them, so the key characteristic is known before any value arrives.
    BlePeripheralPtr attachMouse() {
        auto p = std::make_shared<BlePeripheral>();
        p->identifier = "AA:BB";
        auto s = std::make_shared<BleService>();
        s->uuid = "B03F";
        s->characteristics = {keyChar, characteristic("B03D", C::kWriteWithoutResponse)};
        p->services = {s};
        ble.didConnect(p);
        ble.didDiscoverServices(p, std::nullopt);
        ble.didDiscoverCharacteristics(p, s, std::nullopt);
        return p;
    }
};

// Expected calls when the hold starts: the overlay, then start with function 23 and key code 21.
const Calls kStart{"overlay:0", "start:23/21"};
const Calls kEnd{"finish:处理中...", "end:22", "stat:语音打字提交"};
// A release with no running session dismisses the overlay instead of finishing it, but still ends
// and counts.
const Calls kReleaseWithoutSession{"dismiss", "end:22", "stat:语音打字提交"};

// The voice key is held and the mouse goes: pulled out of USB, or its Bluetooth LE link drops.
// Its release can never come; the session ends as that release would have ended it.
TEST(HeldVoiceKey, EndsWhenItsDeviceGoesAway) {
    // Each link gets a fresh fixture, so the Bluetooth pass starts with no session left by the USB
    // pass.
    for (const bool bluetooth : {false, true}) {
        SCOPED_TRACE(bluetooth ? "Bluetooth LE link dropped" : "USB interface removed");
        HeldKey k;
        std::function<void()> goAway;
        if (bluetooth) {
            auto p = k.attachMouse();
            k.current(2);
            k.ble.didUpdateValue(p, k.keyChar, key(0x21), std::nullopt);
            // The peripheral is captured by value so it is still alive when the disconnect is
            // sent.
            goAway = [&k, p] { k.ble.didDisconnect(p, std::nullopt); };
        } else {
            auto d = std::make_shared<test::FakeHidDevice>(0xE1A5, 0x0105, 0xFF01, 1);
            k.backend.attach(d);
            k.current(1);
            d->deliver(key(0x21));
            goAway = [&k, d] { k.backend.detach(d); };
        }
        EXPECT_EQ(k.host.calls, kStart);
        k.host.calls.clear();
        goAway();
        EXPECT_EQ(k.host.calls, kEnd);
        EXPECT_FALSE(k.keys.hadStart());

        // Its release, should it come after all, is one without a session.
        k.host.calls.clear();
        // Moves the host clock on before the late release arrives.
        k.host.advance(2);
        k.keys.pressEventHandle(22);
        EXPECT_EQ(k.host.calls, kReleaseWithoutSession);
    }
}

// The release report is lost: the session ends after the longest session, in virtual time.
TEST(HeldVoiceKey, EndsAfterTheLongestSession) {
    // Absent, zero, negative and non-numeric stored limits all fall back to 300 s; 5.5 is used as
    // given, and the string "90" is read as 90 s.
    const struct {
        std::optional<nlohmann::json> stored;
        double seconds;
    } cases[] = {{std::nullopt, 300}, {0, 300},      {-5, 300},
                 {"abc", 300},        {5.5, 5.5},    {"90", 90}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored->dump() : "absent");
        HeldKey k;
        if (c.stored) k.defaults.setObject(*c.stored, PressEventManager::kVoiceSessionMaxSecondsKey);
        k.keys.pressEventHandle(21);
        ASSERT_EQ(k.host.calls, kStart);
        k.host.calls.clear();
        // Just short of the limit nothing has ended yet; the next 0.02 s crosses it and the
        // session ends exactly as its release would have ended it.
        k.dispatch.advance(c.seconds - 0.01);
        EXPECT_TRUE(k.host.calls.empty());
        k.dispatch.advance(0.02);
        EXPECT_EQ(k.host.calls, kEnd);
        k.host.calls.clear();
        // The host clock and the dispatch clock are separate, so the host is moved on by the same
        // amount before the late release.
        k.host.advance(c.seconds);
        k.keys.pressEventHandle(22);
        EXPECT_EQ(k.host.calls, kReleaseWithoutSession);
    }

    // A session that ended by its release leaves no timer to cut the next one short.
    HeldKey k;
    k.keys.pressEventHandle(21);
    k.dispatch.advance(10);
    k.keys.pressEventHandle(22);
    // The host clock moves past the one-second refusal window so that the second press starts a
    // session.
    k.host.advance(12);
    k.dispatch.advance(2);
    k.keys.pressEventHandle(21);
    k.host.calls.clear();
    // The first session started at dispatch time 0 and its timer was due at 300; the second
    // started at 12. Had that old timer survived, it would end the new session within these 299 s.
    // Only after 300.01 s since the second start does kEnd appear.
    k.dispatch.advance(299);
    EXPECT_TRUE(k.host.calls.empty());
    k.dispatch.advance(1.01);
    EXPECT_EQ(k.host.calls, kEnd);
}

}  // namespace
}  // namespace mivora

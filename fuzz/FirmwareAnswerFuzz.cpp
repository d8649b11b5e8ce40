// A Bluetooth LE firmware update through the real link, router, road and engine, while the
// peripheral sends any sequence of notifications and read answers, on the firmware
// characteristic and on the key characteristic, with time passing in between. Input: events,
// each an operation byte and, for values, a length byte and that many bytes. The engine must
// never send a command (an erase above all) before a notification of the firmware
// characteristic arrived after its previous command: a value read back, or one sent before the
// command, is no answer.
// fuzz-source: src/core/Coding.cpp
// fuzz-source: src/core/HXUserInfoData.cpp
// fuzz-source: src/core/JsonParse.cpp
// fuzz-source: src/core/Log.cpp
// fuzz-source: src/core/NotificationCenter.cpp
// fuzz-source: src/core/storage/Paths.cpp
// fuzz-source: src/core/storage/UserDefaults.cpp
// fuzz-source: src/core/storage/AtomicFile.cpp
// fuzz-source: src/core/ui/ColorHex.cpp
// fuzz-source: src/core/ui/ImagePZ.cpp
// fuzz-source: src/device/ConnectionDataManager.cpp
// fuzz-source: src/device/DataHandle.cpp
// fuzz-source: src/device/DataDescription.cpp
// fuzz-source: src/device/MouseInfoReports.cpp
// fuzz-source: src/device/SendDataManage.cpp
// fuzz-source: src/device/audio/*.cpp
// fuzz-source: src/platform/Dispatch.cpp
// fuzz-source: src/platform/linux/GLibDispatch.cpp
// fuzz-source: src/profiles/*.cpp
// fuzz-source: src/core/*.cpp
// fuzz-source: src/core/*/*.cpp
// fuzz-source: src/device/*.cpp
// fuzz-source: src/device/*/*.cpp
// fuzz-source: src/profiles/*.cpp
// fuzz-source: src/profiles/*/*.cpp
// fuzz-source: tests/fakes/ManualDispatch.cpp
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "../tests/fakes/FakeBleCentral.h"
#include "../tests/fakes/ManualDispatch.h"
#include "core/HXUserInfoData.h"
#include "core/NotificationCenter.h"
#include "device/ConnectionDataManager.h"
#include "device/SendDataManage.h"
#include "device/ble/BluetoothManager.h"
#include "device/ble/BluetoothService.h"
#include "device/firmware/BluetoothFirmwareChannel.h"
#include "device/firmware/OTAManagerTest.h"

using namespace mivora;
using Bytes = std::vector<uint8_t>;
using C = BleCharacteristic;

namespace {

BleCharacteristicPtr characteristic(const std::string& uuid, uint32_t properties) {
    return std::make_shared<BleCharacteristic>(BleCharacteristic{uuid, properties, uuid});
}

struct World {
    test::ManualDispatch dispatch;
    HXUserInfoData info;
    ConnectionDataManager parser;
    NotificationCenter center;
    BluetoothManager router{parser};
    SendDataManage packets{info};
    test::FakeBleCentral central;
    BluetoothService ble{central, dispatch, info, router, packets, center, [] {
                             return std::vector<std::string>{"b03f", "b03e", "b03d"};
                         }};
    OTAManagerTest engine{dispatch};
    BleCharacteristicPtr keys = characteristic("B03E", C::kNotify);
    BleCharacteristicPtr command = characteristic("B03D", C::kWriteWithoutResponse);
    BleCharacteristicPtr otaWrite = characteristic(BluetoothService::kOtaWriteUuid, C::kWrite);
    BleCharacteristicPtr otaRead = characteristic(BluetoothService::kOtaReadUuid, C::kNotify);
    BlePeripheralPtr mouse = std::make_shared<BlePeripheral>();
    Bytes image;

    World() {
        mouse->identifier = "AA:BB";
        auto service = std::make_shared<BleService>();
        service->uuid = "B03F";
        service->characteristics = {keys, command, otaWrite, otaRead};
        mouse->services = {service};
        ble.didConnect(mouse);
        ble.didDiscoverServices(mouse, std::nullopt);
        ble.didDiscoverCharacteristics(mouse, service, std::nullopt);
        dispatch.advance(1.0);
        image.assign(3000, 0x5A);
        image[359] = 0x51, image[360] = 0x52, image[361] = 0x52, image[362] = 0x51;
    }

    size_t firmwareCommands() const {
        size_t n = 0;
        for (const auto& call : central.calls)
            n += call.find(BluetoothService::kOtaWriteUuid) != std::string::npos;
        return n;
    }

    void settle() {
        engine.otaThread().waitIdle();
        dispatch.runPending();
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static World* world = new World;
    World& w = *world;
    w.central.calls.clear();
    w.central.written.clear();
    w.engine.binData = w.image;
    w.ble.TestMethodWithState(true);
    if (!w.engine.startUpdateOTA(std::make_shared<BluetoothFirmwareChannel>(
            w.ble, w.router, w.center, w.mouse, w.otaWrite)))
        abort();

    size_t commands = 0;
    bool answered = true;  // the first command needs no answer
    auto check = [&] {
        const size_t now = w.firmwareCommands();
        if (now > commands + 1) abort();  // two commands for one answer
        if (now == commands + 1) {
            if (!answered) abort();  // a command without a notification after the last one
            answered = false;
            commands = now;
        }
    };
    w.settle();
    check();
    for (size_t at = 0; at < size;) {
        const uint8_t op = data[at++];
        Bytes value;
        if (op & 0x04) {
            const size_t n = at < size ? data[at++] % 24 : 0;
            value.assign(data + at, data + std::min(size, at + n));
            at += value.size();
        }
        switch (op & 0x03) {
            case 0:
                if (!(op & 0x04)) {
                    w.dispatch.advance((op >> 3) * 0.25);
                    break;
                }
                // A notification of the firmware characteristic: after a command, a real answer.
                if (value.size() >= 8 && commands > 0) answered = true;
                w.ble.didUpdateValue(w.mouse, w.otaRead, value, std::nullopt);
                break;
            case 1:
                w.ble.didReadValue(w.mouse, w.otaRead, value, std::nullopt);
                break;
            case 2:
                w.ble.didUpdateValue(w.mouse, w.keys, value, std::nullopt);
                break;
            case 3:
                w.ble.didUpdateNotificationState(w.mouse, w.otaRead, std::nullopt);
                w.ble.didReadValue(w.mouse, (op & 0x08) ? w.otaRead : w.keys, value,
                                   std::nullopt);
                break;
        }
        w.settle();
        check();
    }
    w.engine.cancelOTAUpdate();
    w.dispatch.advance(10);
    w.settle();
    w.ble.TestMethodWithState(false);
    return 0;
}

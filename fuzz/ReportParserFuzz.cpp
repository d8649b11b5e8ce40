// The report parser's entry point with the real information, serial and audio handlers behind
// it. Input: a set-up byte (which device the links hold, bits below), then reports, each a
// length byte and that many bytes (the last may be cut short). With set-up bit 7 the payload
// is 16-bit PCM instead, which libsbc's encoders turn into the audio reports the set-up's
// variant sends. Nothing may crash, read out of bounds or hand over more PCM than a report
// can hold.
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
// fuzz-source: src/platform/*.cpp
// fuzz-source: src/platform/linux/*.cpp
// fuzz-source: src/home/*.cpp
// fuzz-source: src/voice/*.cpp
// fuzz-source: src/translate/*.cpp
// fuzz-source: src/app/[A-Z]*.cpp
#include <sbc/sbc.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "core/HXUserInfoData.h"
#include "core/NotificationCenter.h"
#include "device/BleLinkState.h"
#include "device/ConnectionDataManager.h"
#include "device/MouseInfoReports.h"
#include "device/UsbLinkState.h"
#include "device/audio/AudioReportDecoder.h"
#include "device/audio/SBCUtil.h"
#include "platform/Dispatch.h"
#include "profiles/CloudDeviceModel.h"

using namespace mivora;
using Bytes = std::vector<uint8_t>;

namespace {

// Set-up bits.
constexpr uint8_t kBluetooth = 0x01;
constexpr uint8_t kTlManufacturer = 0x02;
constexpr uint8_t kTlCharacteristic = 0x04;
constexpr uint8_t kNewAgreement = 0x08;
constexpr uint8_t kReceiver = 0x10;
constexpr uint8_t kNoUsb = 0x20;
constexpr uint8_t kOddManufacturer = 0x40;
constexpr uint8_t kEncodePcm = 0x80;

struct Usb : UsbLinkState {
    bool held = false;
    int32_t vid = 0, pid = 0;
    std::optional<std::string> manufacturer;  // none: it did not convert
    bool hasDataInterface() const override { return held; }
    int32_t dataInterfaceVendorId() const override { return held ? vid : 0; }
    int32_t dataInterfaceProductId() const override { return held ? pid : 0; }
    std::optional<std::string> dataInterfaceText(const std::string& key) const override {
        if (!held) return std::nullopt;
        return key == "Manufacturer" ? manufacturer : std::optional<std::string>("R");
    }
};

struct Ble : BleLinkState {
    std::string characteristic;
    bool newAgreement = false;
    std::string writeCharacteristicUUID() const override { return characteristic; }
    std::vector<std::string> peripheralServiceUUIDs() const override {
        return {"FFF0", "0783fff1-8535-b5a0-7140-a304d2495cb8"};
    }
    bool isNewAgreement() const override { return newAgreement; }
};

// Timers run when the input is done, so the delayed notification is reached too.
struct Deferred : Dispatch {
    std::vector<std::function<void()>> due;
    void async(std::function<void()> fn) override { due.push_back(std::move(fn)); }
    TimerHandle after(double, std::function<void()> fn) override {
        due.push_back(std::move(fn));
        return TimerHandle(std::make_shared<std::atomic<bool>>(false));
    }
    TimerHandle every(double, std::function<void()>) override { return TimerHandle(); }
    void background(std::function<void()> work) override { due.push_back(std::move(work)); }
    void runAll() {
        auto now = std::move(due);
        for (auto& fn : now) fn();
    }
};

std::vector<Bytes> encodedReports(const uint8_t* pcm, size_t size, uint8_t setup) {
    const bool tl = setup & (kTlManufacturer | kTlCharacteristic);
    sbc_t enc;
    if (tl) {
        sbc_init_msbc(&enc, 0);
    } else {
        sbc_init(&enc, 0);
        enc.frequency = SBC_FREQ_16000;
        enc.blocks = SBC_BLK_16;
        enc.subbands = SBC_SB_8;
        enc.mode = SBC_MODE_MONO;
        enc.allocation = SBC_AM_LOUDNESS;
        enc.bitpool = 12;
    }
    enc.endian = SBC_LE;
    const size_t in = tl ? 240 : 256;
    std::vector<Bytes> frames;
    for (size_t at = 0; at < size && frames.size() < 32; at += in) {
        uint8_t block[256] = {};
        std::memcpy(block, pcm + at, size - at < in ? size - at : in);
        Bytes frame(64);
        ssize_t written = 0;
        if (sbc_encode(&enc, block, in, frame.data(), frame.size(), &written) <= 0) std::abort();
        frame.resize(static_cast<size_t>(written));
        frames.push_back(std::move(frame));
    }
    sbc_finish(&enc);

    std::vector<Bytes> reports;
    for (size_t i = 0; i < frames.size(); ++i) {
        Bytes r;
        if (tl) {
            r = {0x0A, 0x01, 0x39};
            r.insert(r.end(), frames[i].begin(), frames[i].end());
            r.resize(64, 0);
        } else if (setup & kBluetooth) {
            r = frames[i];
            if (i + 1 < frames.size()) {
                ++i;
                r.insert(r.end(), frames[i].begin(), frames[i].end());
            }
        } else {
            r = {0x0A};
            r.insert(r.end(), frames[i].begin(), frames[i].end());
        }
        reports.push_back(std::move(r));
    }
    return reports;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Every report writes log lines; they would only slow the run down.
    if (!std::freopen("/dev/null", "w", stdout)) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint8_t setup = data[0];
    ++data;
    --size;

    Deferred dispatch;
    NotificationCenter center;
    HXUserInfoData session;
    nlohmann::json entries = nlohmann::json::array(
        {{{"vid", "0x1EA7"}, {"pid", "0066"}, {"model", "205"}, {"rawdata", true}, {"name", "R"}},
         {{"vid", "zz"}, {"pid", ""}, {"model", "-1"}, {"rawdata", true}, {"name", ""}}});
    session.deviceModel = std::make_shared<CloudDeviceModel>(
        model::fromJson<CloudDeviceModel>({{"identification", entries}}));

    Usb usb;
    usb.held = !(setup & kNoUsb);
    usb.vid = (setup & kReceiver) ? MouseInfoReports::kReceiverVendorId : 0x1234;
    usb.pid = (setup & kReceiver) ? MouseInfoReports::kReceiverProductId : 0x5678;
    usb.manufacturer = (setup & kTlManufacturer) ? "Tovel.TL.USB" : "PLOVER";
    if (setup & kOddManufacturer) usb.manufacturer = std::nullopt;
    Ble ble;
    ble.characteristic = (setup & kTlCharacteristic) ? "B03F" : "FFF2";
    ble.newAgreement = setup & kNewAgreement;

    SBCUtil sbc;
    MouseInfoReports reports(session, center, &dispatch, nullptr, nullptr, &usb, &ble);
    AudioReportDecoder decoder(sbc, &reports, &ble);
    ConnectionDataManager parser(&reports, &decoder);
    size_t pcmBytes = 0;
    parser.pcmAudioCallBack([&](const Bytes& pcm, bool) {
        if (pcm.empty() || pcm.size() % 2 != 0) std::abort();
        pcmBytes += pcm.size();
    });

    std::vector<Bytes> input;
    if (setup & kEncodePcm) {
        input = encodedReports(data, size, setup);
    } else {
        while (size > 0) {
            size_t n = data[0];
            ++data;
            --size;
            n = n < size ? n : size;
            input.emplace_back(data, data + n);
            data += n;
            size -= n;
        }
    }
    for (const Bytes& report : input) {
        parser.beginProcessingTheConnectionData(report, setup & kBluetooth);
        // At most 256 PCM bytes per 32 report bytes, or one mSBC frame's 240.
        if (pcmBytes > 256 * (report.size() / 32) + 240) std::abort();
        pcmBytes = 0;
    }
    dispatch.runAll();
    return 0;
}

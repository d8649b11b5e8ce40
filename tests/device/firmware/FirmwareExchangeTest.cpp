/*
 * Drives the OTAManagerTest firmware-update engine against a ScriptedFirmwareDevice over two
 * roads. The USB road uses 64-byte reports and is installed as usbChannel; the Bluetooth road uses
 * 8-byte reports, is passed straight to startUpdateOTA and reports unplugs. Each test loads
 * binData and starts the engine, then drive() lets the worker thread take its first step and runs
 * the main-loop tasks that follow, while dispatch.advance moves the clock so answer timeouts can
 * fire. The device records each command it receives and the Recorder delegate records starts,
 * progress, completions and failures. From these the tests check the exact command sequence, the
 * reassembled image, the reboot length and checksum, and the reported progress and errors.
 */
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "device/firmware/OTAManagerTest.h"
#include "device/firmware/YOKBinFileCheck.h"
#include "fakes/ManualDispatch.h"
#include "fakes/ScriptedFirmwareDevice.h"

namespace mivora {
namespace {

using Bytes = std::vector<uint8_t>;
using test::ScriptedFirmwareDevice;

// Parses hex text two digits at a time; a space steps i back by one so the += 2 lands just past
// it, e.g. in "053d0000800000 3700" the space at 14 makes parsing resume at 15. A space at index 0
// wraps the unsigned index, and the increment wraps it back to 1. A trailing lone digit is dropped
// because a pair needs i + 1 < size.
Bytes hex(const std::string& text) {
    Bytes out;
    for (size_t i = 0; i + 1 < text.size(); i += 2) {
        if (text[i] == ' ') {
            --i;
            continue;
        }
        out.push_back(static_cast<uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
    }
    return out;
}

// A random image that passes the marker test.
Bytes firmware(size_t size, unsigned seed = 1) {
    // A fixed seed makes each image reproducible, so passing the size as seed gives the same bytes
    // on every run.
    std::mt19937 random(seed);
    Bytes image(size);
    for (auto& b : image) b = static_cast<uint8_t>(random());
    // Marker bytes go at 359 to 362 only when the image reaches them;
    // RefusedImagesAndAddressesFailBeforeErasing shows a 363-byte image carrying them is still
    // refused, while 364 bytes pass in ImageOfSeveralSizesOverBothRoads.
    if (size >= 363) {
        image[359] = 0x51;
        image[360] = 0x52;
        image[361] = 0x52;
        image[362] = 0x51;
    }
    return image;
}

// Delegate that only counts and stores what the engine reports, in call order, for the assertions
// to read.
class Recorder : public OTAManagerTestDelegate {
  public:
    void onOTAUpdateStart(OTAManagerTest&) override { ++starts; }
    void onOTAUpdateStatusDidChange(OTAManagerTest&, float p) override { progress.push_back(p); }
    void onOTAUpdateStatusCompletion(OTAManagerTest&) override { ++completions; }
    void onOTAUpdateStatusFailure(OTAManagerTest&, const OTAError& e) override {
        failures.push_back(e);
    }
    int starts = 0;
    int completions = 0;
    std::vector<float> progress;
    std::vector<OTAError> failures;
};

enum class Road { Usb, Bluetooth };

class FirmwareExchange : public testing::Test {
  protected:
    // Tests that loop replace both recorder and engine.delegate each round so the counts start
    // from zero.
    void SetUp() override { engine.delegate = recorder; }

    // A device on the road; the USB one answers with whole 64-byte reports.
    std::shared_ptr<ScriptedFirmwareDevice> device(Road road, uint32_t base = 0x8000) {
        // The last argument is the report size, 64 for USB and 8 for Bluetooth LE; base is the
        // address the device gives back for the base-address request, which the erases then start
        // from.
        auto d =
            std::make_shared<ScriptedFirmwareDevice>(dispatch, base, road == Road::Usb ? 64 : 8);
        // Only the Bluetooth device announces an unplug; over USB an unplug just stops the
        // answers, as UnplugMidUpdateFails checks.
        d->signalsUnplug = road == Road::Bluetooth;
        return d;
    }
    // Bluetooth hands the device to startUpdateOTA directly; USB installs it as usbChannel first
    // and starts through the int64_t overload.
    bool start(Road road, std::shared_ptr<ScriptedFirmwareDevice> d) {
        if (road == Road::Bluetooth) return engine.startUpdateOTA(d);
        engine.usbChannel = d;
        return engine.startUpdateOTA(int64_t{1});
    }
    // The worker's first step, then whatever the main loop has to do without time passing.
    void drive() {
        // Waiting for the worker first lets its first step finish before the queued main-loop
        // tasks run; runPending leaves the clock where it is, so no answer timeout fires inside
        // drive().
        engine.otaThread().waitIdle();
        dispatch.runPending();
    }

    test::ManualDispatch dispatch;
    OTAManagerTest engine{dispatch};
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
};

// Checks the encoders against exact bytes; addresses are little-endian, so 0x8000 becomes 00 80 00
// 00.
TEST_F(FirmwareExchange, CommandsByteForByte) {
    EXPECT_EQ(OTAManagerTest::buildCmdDataForBaseAddress(), hex("010004000000000000"));
    EXPECT_EQ(OTAManagerTest::addressBytes(0x8000), hex("00800000"));
    EXPECT_EQ(OTAManagerTest::addressBytes(0x12345678), hex("78563412"));

    // A 56-byte image at 0x8000: a full chunk, then one byte with the same length fields.
    Bytes image = firmware(56);
    // Chunk addresses are passed as little-endian hex text: the second chunk starts 55 bytes in,
    // at 0x8000 + 0x37 = 0x8037, written "37800000".
    Bytes first =
        OTAManagerTest::buildCmdUpdateData(Bytes(image.begin(), image.begin() + 55), "00800000");
    Bytes second = OTAManagerTest::buildCmdUpdateData(Bytes{image[55]}, "37800000");
    // Write layout: opcode 05, then 3d 00 (61 = 4 address bytes + 2 length bytes + 55 data bytes),
    // the address, 37 00 (55), then the data; 3 + 4 + 2 + 55 = 64 bytes, one full USB report.
    Bytes expected = hex("053d0000800000 3700");
    expected.insert(expected.end(), image.begin(), image.begin() + 55);
    EXPECT_EQ(first, expected);
    EXPECT_EQ(first.size(), 64u);
    expected = hex("053d0037800000 3700");
    expected.push_back(image[55]);
    EXPECT_EQ(second, expected);

    struct Reboot {
        Bytes image;
        Bytes command;
    };
    // Images of 259 and 261 bytes whose bytes past the 256-byte head are "abc" and "abcde", with
    // zeros elsewhere.
    Bytes abc(259, 0), abcde(261, 0);
    for (size_t i = 0; i < 5; ++i) {
        if (i < 3) abc[256 + i] = static_cast<uint8_t>('a' + i);
        abcde[256 + i] = static_cast<uint8_t>('a' + i);
    }
    // Reboot command: 09 08 00, the image length as 4 little-endian bytes, then the checksum as 4
    // little-endian bytes. For 259 = 0x103 the length is 03 01 00 00, and 9b 98 7d 13 is
    // 0x137D989B, the value YOKTest expects for the same "abc" image. A 200-byte image has nothing
    // past the head, so its checksum is 0.
    for (const Reboot& r : std::vector<Reboot>{
             {abc, hex("090800030100009b987d13")},
             {abcde, hex("09080005010000 2a27f07c")},
             {Bytes(200, 7), hex("090800c800000000000000")},
         }) {
        engine.binData = r.image;
        EXPECT_EQ(engine.buildRebootCmdData(), r.command) << r.image.size();
    }
}

// Erases are the size rounded up to 4096-byte pages and writes the size rounded up to 55-byte
// chunks: 4097 bytes need 2 erases but still 75 writes (74 × 55 = 4070, 27 left), and 12388 bytes
// need 4 erases and 226 writes.
TEST_F(FirmwareExchange, ImageOfSeveralSizesOverBothRoads) {
    struct Case {
        size_t size;
        size_t erases;
        size_t writes;
    };
    for (Road road : {Road::Usb, Road::Bluetooth}) {
        for (const Case& c : std::vector<Case>{
                 {364, 1, 7}, {4096, 1, 75}, {4097, 2, 75}, {3 * 4096 + 100, 4, 226}}) {
            SCOPED_TRACE(testing::Message() << (road == Road::Usb ? "usb " : "ble ") << c.size);
            auto d = device(road, 0x10000);
            // A fresh recorder each case keeps the counts below to this update alone.
            recorder = std::make_shared<Recorder>();
            engine.delegate = recorder;
            engine.binData = firmware(c.size, static_cast<unsigned>(c.size));
            ASSERT_TRUE(start(road, d));
            drive();

            EXPECT_EQ(engine.otaStatus(), OTAManagerTest::kFinished);
            // Base-address request, the erases, the writes and the reboot, and nothing else.
            ASSERT_EQ(d->commands.size(), 1 + c.erases + c.writes + 1);
            EXPECT_EQ(d->commands.front(), hex("010004000000000000"));
            for (size_t k = 0; k < c.erases; ++k) {
                Bytes erase = hex("030400");
                // Erases run in page order from the address the device reported, 0x10000 here.
                Bytes a = OTAManagerTest::addressBytes(0x10000 + 4096 * k);
                erase.insert(erase.end(), a.begin(), a.end());
                EXPECT_EQ(d->commands[1 + k], erase) << k;
            }
            for (size_t k = 0; k < c.writes; ++k) {
                const Bytes& w = d->commands[1 + c.erases + k];
                // Every chunk but the last carries 55 bytes and the last carries the rest, e.g.
                // 364 − 55 × 6 = 34; each command is 9 header bytes plus its chunk.
                const size_t chunk = k + 1 < c.writes ? 55 : c.size - 55 * k;
                ASSERT_EQ(w.size(), 9 + chunk) << k;
                EXPECT_EQ(Bytes(w.begin(), w.begin() + 3), hex("053d00"));
                EXPECT_EQ(Bytes(w.begin() + 7, w.begin() + 9), hex("3700"));
            }
            // The device reassembles what it was written, and that must equal binData byte for
            // byte.
            EXPECT_EQ(d->image(), engine.binData);
            EXPECT_FALSE(d->writeBeforeErase);
            EXPECT_EQ(d->rebootLength, c.size);
            EXPECT_EQ(d->rebootChecksum,
                      static_cast<uint32_t>(YOKBinFileCheck::crc32ForBinFile(engine.binData)));

            EXPECT_EQ(recorder->starts, 1);
            EXPECT_EQ(recorder->completions, 1);
            EXPECT_TRUE(recorder->failures.empty());
            // Progress is 5, then 10, then one value per write except the last, then 100 twice;
            // the write values rise strictly, the first above 30 and all below 90.
            ASSERT_EQ(recorder->progress.size(), 2 + (c.writes - 1) + 2);
            EXPECT_EQ(recorder->progress[0], 5);
            EXPECT_EQ(recorder->progress[1], 10);
            for (size_t i = 2; i + 2 < recorder->progress.size(); ++i) {
                EXPECT_GT(recorder->progress[i], i == 2 ? 30 : recorder->progress[i - 1]);
                EXPECT_LT(recorder->progress[i], 90);
            }
            EXPECT_EQ(recorder->progress[recorder->progress.size() - 2], 100);
            EXPECT_EQ(recorder->progress.back(), 100);
            EXPECT_FALSE(d->isOpen()) << "the firmware answers still go to the engine";
        }
    }
}

// The write values fit 30 plus 60 times the written fraction: 55/1100 gives 33, and after 19 of 20
// writes 1045/1100 gives 87.
TEST_F(FirmwareExchange, WriteProgressOfAnElevenHundredByteImage) {
    auto d = device(Road::Usb);
    engine.binData = firmware(1100);
    ASSERT_TRUE(start(Road::Usb, d));
    drive();
    ASSERT_EQ(recorder->progress.size(), 2u + 19u + 2u);
    EXPECT_EQ(recorder->progress[2], 33.0f);  // 55 of 1100 bytes written
    EXPECT_EQ(recorder->progress[20], 87.0f);
}

TEST_F(FirmwareExchange, FailureByteWhileErasingEndsTheUpdateOnce) {
    for (Road road : {Road::Usb, Road::Bluetooth}) {
        SCOPED_TRACE(road == Road::Usb ? "usb" : "ble");
        recorder = std::make_shared<Recorder>();
        engine.delegate = recorder;
        auto d = device(road);
        d->failAt = 2;  // the second erase
        engine.binData = firmware(3 * 4096);
        ASSERT_TRUE(start(road, d));
        drive();

        EXPECT_EQ(engine.otaStatus(), OTAManagerTest::kFailed);
        // Base request and two erases; the third of the three pages is never erased.
        EXPECT_EQ(d->commands.size(), 3u);
        ASSERT_EQ(recorder->failures.size(), 1u);
        const OTAError& e = recorder->failures[0];
        EXPECT_EQ(e.code, 10011);
        EXPECT_EQ(e.domain, "response data code failed");
        EXPECT_EQ(e.failureReason, "response data code failed");
        EXPECT_EQ(e.localizedDescription, "Code: 10011, response data code failed");
        EXPECT_EQ(recorder->completions, 0);
        EXPECT_FALSE(d->isOpen());

        // A late all-zero answer and a minute of clock time must neither send another command nor
        // report a second failure.
        engine._handleCharacteristicResponseData(Bytes(8, 0));
        dispatch.advance(60);
        EXPECT_EQ(d->commands.size(), 3u);
        EXPECT_EQ(recorder->failures.size(), 1u);
        EXPECT_EQ(engine.otaStatus(), OTAManagerTest::kFailed);
    }
}

// silentFrom is the index of the first command the device leaves unanswered, so exactly silentFrom
// + 1 commands go out; index 5 over USB with a 4096-byte image is the fourth write (base, one
// erase, writes from index 2).
TEST_F(FirmwareExchange, UnansweredCommandTimesOut) {
    struct Case {
        Road road;
        size_t silentFrom;
    };
    for (const Case& c : std::vector<Case>{{Road::Usb, 0}, {Road::Usb, 5}, {Road::Bluetooth, 3}}) {
        SCOPED_TRACE(c.silentFrom);
        recorder = std::make_shared<Recorder>();
        engine.delegate = recorder;
        auto d = device(c.road);
        d->silentFrom = c.silentFrom;
        engine.binData = firmware(4096);
        ASSERT_TRUE(start(c.road, d));
        drive();
        // Just short of the timeout nothing has failed; 0.2 s more crosses it and exactly one
        // failure follows.
        dispatch.advance(OTAManagerTest::kAnswerTimeoutSeconds - 0.1);
        EXPECT_TRUE(recorder->failures.empty());
        EXPECT_TRUE(engine.isRunning());
        dispatch.advance(0.2);
        ASSERT_EQ(recorder->failures.size(), 1u);
        EXPECT_EQ(recorder->failures[0].localizedDescription, "Code: 10011, response timed out");
        EXPECT_EQ(d->commands.size(), c.silentFrom + 1);
        EXPECT_FALSE(d->isOpen());
    }
}

TEST_F(FirmwareExchange, UnplugMidUpdateFails) {
    // Over USB the lost interface only shows as silence; Bluetooth LE reports the dropped link.
    struct Case {
        Road road;
        double wait;
        const char* description;
    };
    for (const Case& c : std::vector<Case>{
             {Road::Usb, OTAManagerTest::kAnswerTimeoutSeconds, "Code: 10011, response timed out"},
             {Road::Bluetooth, 0, "Code: 10011, link lost"}}) {
        SCOPED_TRACE(c.description);
        recorder = std::make_shared<Recorder>();
        engine.delegate = recorder;
        auto d = device(c.road);
        d->unplugAt = 10;  // among the writes
        engine.binData = firmware(2000);
        ASSERT_TRUE(start(c.road, d));
        drive();
        // Bluetooth fails with no time passing because the device signals the unplug; USB needs
        // the full answer timeout.
        dispatch.advance(c.wait);
        ASSERT_EQ(recorder->failures.size(), 1u);
        EXPECT_EQ(recorder->failures[0].localizedDescription, c.description);
        // Commands 0 to 10 went out, and the one at index 10 got no answer.
        EXPECT_EQ(d->commands.size(), 11u);
        EXPECT_FALSE(d->isOpen());
        EXPECT_EQ(engine.otaStatus(), OTAManagerTest::kFailed);
    }
}

TEST_F(FirmwareExchange, SecondStartIsRefusedWhileOneRuns) {
    auto usb = device(Road::Usb);
    // The USB device answers only the base request, so the update stays running, waiting on its
    // erase.
    usb->silentFrom = 1;
    engine.binData = firmware(4096);
    ASSERT_TRUE(start(Road::Usb, usb));
    drive();
    ASSERT_EQ(usb->commands.size(), 2u);

    auto ble = device(Road::Bluetooth);
    // Both starts are refused while one runs, the Bluetooth device is never opened, and
    // engine.type keeps 1 from the USB start.
    EXPECT_FALSE(start(Road::Usb, usb));
    EXPECT_FALSE(start(Road::Bluetooth, ble));
    drive();
    EXPECT_EQ(recorder->starts, 1);
    EXPECT_EQ(usb->commands.size(), 2u);
    EXPECT_TRUE(ble->commands.empty());
    EXPECT_EQ(ble->opens, 0);
    EXPECT_EQ(engine.type, 1);

    // Once it has ended, a Bluetooth LE start begins again with the base-address request, and
    // every command goes over Bluetooth LE.
    dispatch.advance(OTAManagerTest::kAnswerTimeoutSeconds);
    ASSERT_EQ(recorder->failures.size(), 1u);
    ASSERT_TRUE(start(Road::Bluetooth, ble));
    drive();
    EXPECT_EQ(recorder->completions, 1);
    EXPECT_EQ(usb->commands.size(), 2u);
    EXPECT_EQ(ble->commands.front(), hex("010004000000000000"));
    EXPECT_EQ(engine.type, 0);
}

TEST_F(FirmwareExchange, OnlyWholeAnswersMoveTheExchangeOn) {
    auto d = device(Road::Bluetooth);
    d->silentFrom = 1;  // the erase is left for the test to answer
    engine.binData = firmware(4096);
    ASSERT_TRUE(start(Road::Bluetooth, d));
    drive();
    ASSERT_EQ(d->commands.size(), 2u);

    // Values of 6 and 7 bytes, an empty value and, below, std::nullopt are all ignored: no command
    // follows and rsp_data stays empty.
    for (const Bytes& notAnAnswer : {hex("0a0621000000"), hex("00000000000000"), Bytes{}}) {
        d->deliver(notAnAnswer);
    }
    engine._handleCharacteristicResponseData(std::nullopt);
    dispatch.runPending();
    EXPECT_EQ(d->commands.size(), 2u);
    EXPECT_FALSE(engine.otaTrunk().rsp_data.has_value());

    // This 10-byte answer moves the exchange on to the first write, and rsp_data takes its bytes 4
    // to 7.
    d->deliver(hex("0003000012345678 ffff"));
    dispatch.runPending();
    ASSERT_EQ(d->commands.size(), 3u);
    EXPECT_EQ(d->commands[2][0], 0x05);
    EXPECT_EQ(engine.otaTrunk().rsp_data, hex("12345678"));
}

TEST_F(FirmwareExchange, RefusedImagesAndAddressesFailBeforeErasing) {
    Bytes noMarker = firmware(4096);
    noMarker[360] = 0;
    // Empty, 256-byte and 363-byte images, and one missing a marker byte, are refused by
    // startUpdateOTA itself: it returns false, reports one failure and never opens the device.
    for (const Bytes& image : {Bytes{}, firmware(256), firmware(363), noMarker}) {
        SCOPED_TRACE(image.size());
        recorder = std::make_shared<Recorder>();
        engine.delegate = recorder;
        auto d = device(Road::Usb);
        engine.binData = image;
        EXPECT_FALSE(start(Road::Usb, d));
        drive();
        EXPECT_TRUE(d->commands.empty());
        EXPECT_EQ(d->opens, 0);
        EXPECT_EQ(recorder->starts, 0);
        ASSERT_EQ(recorder->failures.size(), 1u);
        EXPECT_EQ(recorder->failures[0].localizedDescription,
                  "Code: 10011, invalid firmware image");
    }

    struct Base {
        uint32_t base;
        size_t size;
        bool fits;
    };
    // The range check covers whole erase pages. 4096 bytes at 0xFFFFE000 end at 0xFFFFF000 and
    // fit. 4096 at 0xFFFFF000, or 4097 at 0xFFFFE000 needing two pages, reach 0x100000000, past 32
    // bits, and 400 bytes at 0xFFFFFFF0 overrun too.
    for (const Base& b : std::vector<Base>{{0xFFFFE000u, 4096, true},
                                           {0xFFFFF000u, 4096, false},
                                           {0xFFFFE000u, 4097, false},
                                           {0xFFFFFFF0u, 400, false}}) {
        SCOPED_TRACE(b.base);
        recorder = std::make_shared<Recorder>();
        engine.delegate = recorder;
        auto d = device(Road::Bluetooth, b.base);
        engine.binData = firmware(b.size);
        ASSERT_TRUE(start(Road::Bluetooth, d));
        drive();
        EXPECT_EQ(recorder->completions, b.fits ? 1 : 0);
        if (!b.fits) {
            // Only the base-address request goes out; the check runs once the device's answer has
            // given the base.
            EXPECT_EQ(d->commands.size(), 1u);
            ASSERT_EQ(recorder->failures.size(), 1u);
            EXPECT_EQ(recorder->failures[0].localizedDescription,
                      "Code: 10011, base address out of range");
        }
    }
}

TEST_F(FirmwareExchange, RunsToItsEndWithoutADelegateAndIgnoresLateAnswers) {
    auto d = device(Road::Usb);
    engine.binData = firmware(600);
    // Drops the fixture's reference to the Recorder before starting; the update must still finish,
    // and a late answer plus a minute of clock time must send nothing more.
    recorder.reset();
    ASSERT_TRUE(start(Road::Usb, d));
    drive();
    EXPECT_EQ(engine.otaStatus(), OTAManagerTest::kFinished);
    const size_t sent = d->commands.size();
    engine._handleCharacteristicResponseData(Bytes(64, 0));
    dispatch.advance(60);
    EXPECT_EQ(d->commands.size(), sent);
    EXPECT_EQ(engine.otaStatus(), OTAManagerTest::kFinished);
}

TEST_F(FirmwareExchange, FirstStepRunsOnTheWorkerThread) {
    auto d = device(Road::Usb);
    engine.binData = firmware(400);
    // The first response log line, with the empty hex text 0x, names the worker thread, and no
    // later line does.
    testing::internal::CaptureStdout();
    ASSERT_TRUE(start(Road::Usb, d));
    drive();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(engine.otaThread().name(), "ota.worker.thread");
    const std::string first = ">>> handle rsp hexString = 0x in thread: ota.worker.thread!!!";
    EXPECT_NE(out.find(first), std::string::npos) << out;
    EXPECT_EQ(out.find("thread: ota.worker.thread", out.find(first) + first.size()),
              std::string::npos);
    EXPECT_EQ(recorder->completions, 1);
}

}  // namespace
}  // namespace mivora

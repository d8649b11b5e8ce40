/*
 * Tests how SendDataManage builds and routes command packets, and how ConnectionDataManager sorts
 * incoming reports, reads key codes and hands decoded PCM to a consumer. Fake sinks, reports,
 * decoders and key handlers record every packet or call they receive. Each test then compares that
 * record with the exact bytes or handler sequence it expects. Several tests reuse one Parser or
 * manager across cases, so they depend on per-report state being reset or carried over correctly.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/HXUserInfoData.h"
#include "device/ConnectionDataManager.h"
#include "device/SendDataManage.h"
#include "fakes/FakeAudioFrameDecoder.h"
#include "fakes/FakeDeviceInfoReports.h"
#include "fakes/FakeKeyEventSink.h"
#include "fakes/FakePacketSink.h"

namespace mivora {
namespace {

using Bytes = std::vector<uint8_t>;

// "0a03" → {0x0a, 0x03}, then zeros up to size.
Bytes hex(const std::string& text, size_t size = 0) {
    // Each pair of hex digits becomes one byte, and a trailing odd digit is skipped because the
    // loop needs two characters. With a size, the result is zero-padded: hex("9c31", 32) gives
    // 0x9c, 0x31 and then 30 zero bytes. A longer text is never truncated.
    Bytes out;
    for (size_t i = 0; i + 1 < text.size(); i += 2) {
        out.push_back(static_cast<uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
    }
    if (out.size() < size) out.resize(size, 0);
    return out;
}

// ---- command packets

struct PacketCase {
    // log is the text expected somewhere in stdout; nullptr means the case does not check logging.
    const char* name;
    std::function<void(SendDataManage&)> send;
    Bytes expected;
    const char* log;
};

// Every case uses connection mode 1, so exactly one packet must reach the USB sink and none the
// BLE sink. The dpi cases show that only the low byte of the number is sent after 0x0a 0x03 0x22:
// 0x1234 gives 0x34 and 7 gives 0x07. Likewise, sendURLState(0x101) sends 0x01.
TEST(SendDataManage, BuildsEveryPacketByteForByteAndLogsIt) {
    const std::vector<PacketCase> cases{
        {"dpi", [](SendDataManage& s) { s.sendDpiNum(0x1234); }, hex("0a032234"),
         "---- ↑ 发送设置dpi:{length = 4, bytes = 0x0a032234}"},
        {"dpi 7", [](SendDataManage& s) { s.sendDpiNum(7); }, hex("0a032207"), nullptr},
        {"paste", [](SendDataManage& s) { s.sendControlV(); }, hex("0a04a10819"),
         "---- ↑ 发送粘贴指令:{length = 5, bytes = 0x0a04a10819}"},
        {"url on", [](SendDataManage& s) { s.sendURLState(1); }, hex("0a032301"),
         "---- ↑ 发送设置弹URL开关:{length = 4, bytes = 0x0a032301}"},
        {"url off", [](SendDataManage& s) { s.sendURLState(0); }, hex("0a032300"), nullptr},
        {"url low byte", [](SendDataManage& s) { s.sendURLState(0x101); }, hex("0a032301"),
         nullptr},
        {"return", [](SendDataManage& s) { s.sendEnter(); }, hex("0a05a1002803"),
         "---- ↑ 发送模拟回车键 :{length = 6, bytes = 0x0a05a1002803}"},
        {"backspace", [](SendDataManage& s) { s.sendDel(); }, hex("0a05a1002a03"),
         "---- ↑ 发送模拟删除键:{length = 6, bytes = 0x0a05a1002a03}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HXUserInfoData info;
        info.mouseInfoItem()->deviceConnectionMode = 1;
        test::FakePacketSink usb, ble;
        SendDataManage sender(info, &usb, &ble);
        // Capture starts before the send so that the log line printed during the send is caught;
        // the log is matched as a substring.
        testing::internal::CaptureStdout();
        c.send(sender);
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(usb.packets, std::vector<Bytes>{c.expected});
        EXPECT_TRUE(ble.packets.empty());
        if (c.log) {
            EXPECT_NE(out.find(c.log), std::string::npos) << out;
        }
    }
}

// In mode 2 the request bytes are returned to the caller, and neither sink may see a packet.
TEST(SendDataManage, InformationRequestIsReturnedNotSent) {
    HXUserInfoData info;
    info.mouseInfoItem()->deviceConnectionMode = 2;
    test::FakePacketSink usb, ble;
    SendDataManage sender(info, &usb, &ble);
    EXPECT_EQ(sender.sendGetBleInfo(), hex("0a04a00000"));
    EXPECT_TRUE(usb.packets.empty());
    EXPECT_TRUE(ble.packets.empty());
}

// Mode 1 routes to USB and mode 2 to BLE; 0, 3 and -1 send nothing at all.
TEST(SendDataManage, RoutesByTheCurrentDevicesConnectionMode) {
    struct Case {
        int64_t mode;
        size_t usb, ble;
    };
    for (Case c : {Case{1, 1, 0}, Case{2, 0, 1}, Case{0, 0, 0}, Case{3, 0, 0}, Case{-1, 0, 0}}) {
        SCOPED_TRACE(c.mode);
        HXUserInfoData info;
        info.mouseInfoItem()->deviceConnectionMode = c.mode;
        test::FakePacketSink usb, ble;
        SendDataManage sender(info, &usb, &ble);
        sender.sendControlV();
        EXPECT_EQ(usb.packets.size(), c.usb);
        EXPECT_EQ(ble.packets.size(), c.ble);
    }
    // No device has reported yet: nothing goes out, and missing links are harmless.
    HXUserInfoData empty;
    test::FakePacketSink usb;
    // The same sink is passed as both links, so a packet sent on either route would show up here.
    SendDataManage(empty, &usb, &usb).sendDpiNum(3);
    EXPECT_TRUE(usb.packets.empty());
    HXUserInfoData usbDevice;
    usbDevice.mouseInfoItem()->deviceConnectionMode = 1;
    SendDataManage(usbDevice).sendDpiNum(3);
}

// ---- report classification

struct Parser {
    test::FakeDeviceInfoReports reports;
    test::FakeAudioFrameDecoder decoder;
    test::FakeKeyEventSink keys;
    // The manager holds pointers to the three fakes declared above it, so they must outlive it and
    // be declared first.
    ConnectionDataManager manager{&reports, &decoder, &keys};

    // What the report became, as one text: the handlers reached, in order, with the flag.
    std::string feed(const Bytes& report, bool isBooth) {
        // The fakes are cleared before each report because one Parser serves many cases; the
        // output must show only this report.
        reports.calls.clear();
        decoder.calls.clear();
        keys.calls.clear();
        manager.beginProcessingTheConnectionData(report, isBooth);
        std::string out;
        auto add = [&](const std::string& s) { out += (out.empty() ? "" : " ") + s; };
        // Calls are listed by kind, not by true interleaving: decoder calls first, then report
        // calls, then key events.
        for (const auto& d : decoder.calls) {
            EXPECT_EQ(d.report, report);
            add(std::string("audio/") + (d.isBooth ? "bt" : "usb"));
        }
        for (const auto& r : reports.calls) {
            // setUsbAudioInputMode is exempt from the report comparison; every other recorded call
            // must carry the exact report fed.
            if (r.name != "setUsbAudioInputMode") {
                EXPECT_EQ(r.report, report);
            }
            // setTarNikMouseInfo is written without a transport suffix, while other calls get /bt
            // or /usb from their flag.
            add(r.name + (r.name == "setTarNikMouseInfo" ? "" : (r.isBooth ? "/bt" : "/usb")));
        }
        for (const auto& k : keys.calls) add(k);
        return out;
    }
};

TEST(ConnectionDataManager, ClassifiesEveryReportInOrder) {
    // An information report triggers these two calls, in this order, on the flag's transport.
    const std::string info = "setMouseInfo/usb setUsbAudioInputMode/usb";
    struct Case {
        const char* name;
        Bytes report;
        bool isBooth;
        bool tarnik;
        std::string expected;
    };
    // The cases show the sorting rules. Reports of five bytes are ignored, and so is any report
    // starting with two zero bytes. The prefixes 9c31, 9c33, 0a9c, 0a0139 and ad00 mean audio at
    // 32 bytes or more, but a 31-byte 9c31 is information. Otherwise byte 5 decides: a code of 0
    // means information, and a nonzero code means a key event whose code may still be 0. When the
    // fake reports the receiver, a non-audio USB report goes only to setTarNikMouseInfo.
    const std::vector<Case> cases{
        {"5 bytes ignored", hex("0a00000021"), false, false, ""},
        {"6-byte key event", hex("0a0000000021"), false, false, "bt:0 key:21"},
        {"key event over Bluetooth LE", hex("0a0000000021"), true, false, "bt:1 key:21"},
        {"two zero bytes ignored", hex("000000000021", 40), false, false, ""},
        {"two zero bytes ignored, audio after", hex("00009c31000021", 64), true, false, ""},
        {"one leading zero byte is not ignored", hex("000100000021"), false, false, "bt:0 key:21"},
        {"9c31 audio", hex("9c31", 32), true, false, "audio/bt"},
        {"9c33 audio", hex("9c33", 32), true, false, "audio/bt"},
        {"0a9c audio", hex("0a9c", 64), false, false, "audio/usb"},
        {"0a0139 audio", hex("0a0139", 64), false, false, "audio/usb"},
        {"ad00 audio", hex("ad00", 57), true, false, "audio/bt"},
        {"9c31 of 31 bytes is information", hex("9c31", 31), false, false, info},
        {"short audio prefix with a key byte", hex("0a9c00000021", 31), false, false,
         "bt:0 key:21"},
        {"0a01 without 39 is no audio", hex("0a0138", 64), false, false, info},
        {"byte 5 0x2a reads 2: key event of unknown code", hex("0a000000002a"), false, false,
         "bt:0 key:0"},
        {"byte 5 0x1f reads 1: key event of unknown code", hex("0a000000001f"), false, false,
         "bt:0 key:0"},
        {"byte 5 0xa1 reads 0: information", hex("0a00000000a1", 16), false, false, info},
        {"byte 5 0x0a reads 0: information", hex("0a000000000a", 16), false, false, info},
        {"information over Bluetooth LE", hex("0a04ff22", 20), true, false,
         "setMouseInfo/bt setUsbAudioInputMode/bt"},
        {"receiver over USB never reaches the dispatcher", hex("0a0000000021"), false, true,
         "setTarNikMouseInfo"},
        {"receiver over USB, information-shaped", hex("0a0000000000", 16), false, true,
         "setTarNikMouseInfo"},
        {"receiver's audio is still audio", hex("0a9c", 64), false, true, "audio/usb"},
        {"receiver test applies to USB only", hex("0a0000000021"), true, true, "bt:1 key:21"},
    };
    Parser p;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The same Parser carries over between cases, so the receiver answer is reset every time.
        p.reports.tarnik = c.tarnik;
        EXPECT_EQ(p.feed(c.report, c.isBooth), c.expected);
        // The manager keeps the transport flag of the last report it processed.
        EXPECT_EQ(p.manager.isBooth, c.isBooth);
    }
}

TEST(ConnectionDataManager, KeyCodesAndTheirEffectOnTheAudioState) {
    enum Effect { None, Start, Stop };
    struct Case {
        uint8_t byte;
        int32_t code;
        Effect effect;
    };
    // Start codes (51, 52, 21, 23, 25, 27, 31) clear theLastPcmPack. Stop codes (22, 24, 26, 28,
    // 32) set it and empty noSendData. The listed other codes change nothing. Bytes whose decimal
    // reading is not a known code return 0: 0x99 reads 99 through keyCodeOfByte, yet getEventWith
    // gives 0.
    const std::vector<Case> cases{
        {0x51, 51, Start}, {0x52, 52, Start}, {0x42, 42, None},  {0x54, 54, None},
        {0x21, 21, Start}, {0x22, 22, Stop},  {0x23, 23, Start}, {0x24, 24, Stop},
        {0x25, 25, Start}, {0x26, 26, Stop},  {0x27, 27, Start}, {0x28, 28, Stop},
        {0x31, 31, Start}, {0x32, 32, Stop},  {0x41, 41, None},  {0x43, 43, None},
        {0x2a, 0, None},   {0x99, 0, None},   {0x53, 0, None},   {0x1f, 0, None},
    };
    for (const auto& c : cases) {
        // Running each code with the flag both false and true shows that start and stop codes
        // force the flag, while other codes leave it as it was.
        for (bool before : {false, true}) {
            SCOPED_TRACE(testing::Message() << std::hex << int(c.byte) << " flag " << before);
            ConnectionDataManager m;
            m.theLastPcmPack = before;
            // Held PCM is pre-filled so that emptying it by a stop code can be seen.
            m.noSendData = {1, 2};
            Bytes report = hex("0a00000000");
            report.push_back(c.byte);
            EXPECT_EQ(m.getEventWith(report), c.code);
            bool after = c.effect == Start ? false : c.effect == Stop ? true : before;
            EXPECT_EQ(m.theLastPcmPack, after);
            EXPECT_EQ(m.noSendData.empty(), c.effect == Stop);
        }
    }
    ConnectionDataManager m;
    // A five-byte report has no byte 5 to read, so the code is 0.
    EXPECT_EQ(m.getEventWith(hex("0a00000021")), 0);

    testing::internal::CaptureStdout();
    m.getEventWith(hex("0a0000000031"));
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("按键指令：31"), std::string::npos) << out;
    EXPECT_NE(out.find("录音开......"), std::string::npos) << out;
}

TEST(ConnectionDataManager, HexTextAndKeyCodeReading) {
    // Each byte becomes two lower-case hex digits, and an empty input gives an empty string.
    EXPECT_EQ(ConnectionDataManager::hajkdhaosd(hex("0a9cff00")), "0a9cff00");
    EXPECT_EQ(ConnectionDataManager::hajkdhaosd({}), "");
    // The byte's hex digits are read as decimal from the left, stopping at the first digit above
    // 9. So 0x21 gives 21, 0x1f gives 1, 0x2a gives 2, 0x0a gives 0, and 0xa1 gives 0 because it
    // starts with a non-decimal digit.
    for (auto [byte, code] : std::vector<std::pair<uint8_t, int>>{
             {0x21, 21}, {0x1f, 1}, {0x2a, 2}, {0x0a, 0}, {0xa1, 0}, {0x00, 0}, {0x99, 99}}) {
        EXPECT_EQ(ConnectionDataManager::keyCodeOfByte(byte), code) << int(byte);
    }
}

// ---- PCM hand-off

TEST(ConnectionDataManager, PcmGoesToTheConsumerWithTheFlagOfTheMoment) {
    Parser p;
    const Bytes audio = hex("9c31", 32);
    p.decoder.pcm = {1, 2, 3, 4};
    std::vector<std::pair<Bytes, bool>> got;

    // No consumer: held only until the next report, then dropped.
    p.feed(audio, true);
    EXPECT_EQ(p.manager.noSendData, (Bytes{1, 2, 3, 4}));
    p.feed(hex("0a0000000021"), true);
    EXPECT_TRUE(p.manager.noSendData.empty());

    // After registration, the flag handed over with each PCM block is theLastPcmPack at that
    // moment. It is false before release 22, true after it, and false again after start 31. The
    // feed with nothing decoded makes no call, so four audio feeds give four deliveries.
    p.manager.pcmAudioCallBack([&](const Bytes& pcm, bool last) { got.emplace_back(pcm, last); });
    p.feed(audio, true);
    p.feed(hex("0a0000000022"), true);  // release: frames still arriving are the last ones
    p.feed(audio, true);
    p.feed(audio, true);
    p.feed(hex("0a0000000031"), true);  // next start
    p.feed(audio, true);
    p.decoder.pcm.clear();  // nothing decoded: no delivery
    p.feed(audio, true);

    const Bytes pcm{1, 2, 3, 4};
    EXPECT_EQ(got, (std::vector<std::pair<Bytes, bool>>{
                       {pcm, false}, {pcm, true}, {pcm, true}, {pcm, false}}));
}

TEST(ConnectionDataManager, HeldPcmGoesFirstAndAConsumerMayReplaceItself) {
    ConnectionDataManager m;
    // With no consumer, non-empty PCM accumulates in noSendData, and an empty block adds nothing.
    m.handOffPcm({1});
    m.handOffPcm({2});
    m.handOffPcm({});
    EXPECT_EQ(m.noSendData, (Bytes{1, 2}));

    std::vector<std::string> got;
    m.pcmAudioCallBack([&](const Bytes& pcm, bool) {
        got.push_back("a" + std::to_string(pcm.size()));
        // The next session registering while this one still runs.
        m.pcmAudioCallBack(
            [&](const Bytes& pcm2, bool) { got.push_back("b" + std::to_string(pcm2.size())); });
    });
    // The held {1, 2} is delivered first and then {3, 3, 3}, and held data is emptied. The
    // consumer swapped during the call is used from the next hand-off on, so {4} reaches the
    // second one as b1.
    m.handOffPcm({3, 3, 3});
    EXPECT_TRUE(m.noSendData.empty());
    m.handOffPcm({4});
    EXPECT_EQ(got, (std::vector<std::string>{"a2", "a3", "b1"}));

    // A stop code empties what is held.
    ConnectionDataManager held;
    held.handOffPcm({9});
    held.evenStop();
    EXPECT_TRUE(held.noSendData.empty());
}

TEST(ConnectionDataManager, WithoutHandlersReportsAreHarmless) {
    // A manager built without fakes must process audio, key and information reports without
    // failing, and must not report the receiver.
    ConnectionDataManager m;
    for (const Bytes& r : {hex("9c31", 32), hex("0a0000000021"), hex("0a04ff22", 20)}) {
        m.beginProcessingTheConnectionData(r, false);
    }
    EXPECT_FALSE(m.isTarnik());
}

}  // namespace
}  // namespace mivora

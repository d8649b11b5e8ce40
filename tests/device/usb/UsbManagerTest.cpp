/*
 * Exercises UsbManager through a fake HID backend, virtual time and the real report parser, plus
 * the free property readers in UsbDeviceProperties. Each test builds a fresh Usb fixture and
 * attaches fake interfaces. The backend hands each one to the manager during attach, so acceptance
 * can be checked on the next line. Tests then read which interface is held as the data handle or
 * the firmware handle, and what bytes reach each fake's writes. Timed work only runs when the test
 * advances ManualDispatch, so the one-second information request is traced to the exact instant.
 * Removal tests use the refresh counter and the mouse record to tell a cleared link from a kept
 * one.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <thread>

#include "core/HXUserInfoData.h"
#include "core/NotificationCenter.h"
#include "device/ConnectionDataManager.h"
#include "device/MouseInfoReports.h"
#include "device/audio/AudioReportDecoder.h"
#include "device/audio/SBCUtil.h"
#include "device/usb/UsbDeviceProperties.h"
#include "device/usb/UsbManager.h"
#include "fakes/FakeHidBackend.h"
#include "fakes/FakeKeyEventSink.h"
#include "fakes/ManualDispatch.h"

namespace mivora {
namespace {

using Bytes = std::vector<uint8_t>;
using nlohmann::json;
using test::FakeHidDevice;

// Zero-fills or truncates b to exactly n bytes. For example, padded({0x0A, 0x04, 0xA0}, 8) gives
// those three bytes followed by five zeros, which is the shape every data write is expected to
// have on the wire.
Bytes padded(Bytes b, size_t n) {
    b.resize(n, 0);
    return b;
}

// A USB link over a fake backend, with the real parser feeding a key recorder.
struct Usb {
    test::ManualDispatch dispatch;
    HXUserInfoData info;
    test::FakeKeyEventSink keys;
    // Only the key sink is given to the parser, so decoded key reports appear as texts in
    // keys.calls.
    ConnectionDataManager parser{nullptr, nullptr, &keys};
    NotificationCenter center;
    test::FakeHidBackend backend;
    // The profile list the manager asks for through the lambda below. Tests assign it after
    // construction, and the lambda returns whatever it holds at the moment it is called.
    std::vector<json> pidList{json{{"vid", "0xE1A5"}, {"pid", "0x0105"}}};
    // Members are initialised in declaration order, so this must stay below every object it
    // references; moved higher, it would be handed objects not yet constructed.
    UsbManager usb{backend, dispatch, info, parser, center, [this] { return pidList; }};
    int refreshes = 0;
    // Counts each refresh notification posted on the centre; removal tests read it to see whether
    // the mouse record was cleared.
    NotificationCenter::Token token =
        center.addObserver("RefreshViewNotification", [this] { ++refreshes; });

    // Builds a fake interface with the given ids, usage page, usage and string properties, and
    // plugs it in. Acceptance happens inside backend.attach, so callers can check handles
    // immediately afterwards.
    std::shared_ptr<FakeHidDevice> attach(uint16_t vid, uint16_t pid, uint16_t page,
                                          uint16_t usage = 1,
                                          std::map<std::string, std::string> strings = {}) {
        auto d = std::make_shared<FakeHidDevice>(vid, pid, page, usage);
        d->strings = std::move(strings);
        backend.attach(d);
        return d;
    }
};

// An 8-byte report that the parser turns into the recorder calls "bt:0" then "key:21", as the
// two-interface test shows.
const Bytes kKeyReport{0x0A, 0x06, 0x00, 0x00, 0x00, 0x21, 0x00, 0x00};

// A data interface needs page FF01 to FF03 plus ids from the profile list, or the fixed ids
// ABC8/CA10. The firmware interface needs vendor 046A, page 0001 and usage 0. Usage is not checked
// on vendor pages: FF03 with usage 0 is still taken. The same 046A ids with usage 2 are ignored.
TEST(UsbManager, MatchesByUsagePageAndVendor) {
    struct Case {
        const char* name;
        uint16_t vid, pid, page, usage;
        bool data, ota;
    };
    const Case cases[] = {
        {"vendor page FF01", 0xE1A5, 0x0105, 0xFF01, 1, true, false},
        {"vendor page FF02", 0xE1A5, 0x0105, 0xFF02, 1, true, false},
        {"vendor page FF03", 0xE1A5, 0x0105, 0xFF03, 0, true, false},
        {"vendor page FF00 is not ours", 0xE1A5, 0x0105, 0xFF00, 1, false, false},
        {"unknown ids on a vendor page", 0xE1A5, 0x0999, 0xFF01, 1, false, false},
        {"fixed ids without a profile", 0xABC8, 0xCA10, 0xFF02, 1, true, false},
        {"firmware interface", 0x046A, 0x1234, 0x0001, 0, false, true},
        {"046A generic desktop, usage 2", 0x046A, 0x1234, 0x0001, 2, false, false},
        {"generic desktop of another vendor", 0xE1A5, 0x0105, 0x0001, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Usb u;
        auto d = u.attach(c.vid, c.pid, c.page, c.usage);
        EXPECT_EQ(u.usb.deviceRef() == d, c.data);
        EXPECT_EQ(u.usb.otaDeviceRef() == d, c.ota);
        // Any interface that was taken, data or firmware, gets a report handler installed.
        EXPECT_EQ(d->handler != nullptr, c.data || c.ota);
        // The firmware interface is not opened again by the link.
        EXPECT_EQ(d->opens, c.page >= 0xFF01 && c.page <= 0xFF03 ? 1 : 0);
    }
}

// Ids are read like C hex parsing. Leading spaces are skipped, an optional 0x is accepted, and
// reading stops at the first non-hex character, so "0105zz" reads as 0x105. A text with no digits
// reads as 0, and a missing or numeric field does not match.
TEST(UsbManager, ReadsProfileIdsAsTheCLibraryReadsHex) {
    struct Case {
        json entry;
        bool known;
    };
    const Case cases[] = {
        {json{{"vid", "0xE1A5"}, {"pid", "0x0105"}}, true},
        {json{{"vid", "e1a5"}, {"pid", "105"}}, true},
        {json{{"vid", "  0xE1A5"}, {"pid", "0105zz"}}, true},
        {json{{"vid", "E1A5"}, {"pid", "0x0106"}}, false},
        {json{{"vid", "E1A5"}}, false},
        {json{{"vid", 0xE1A5}, {"pid", 0x0105}}, false},  // numbers are not texts
        {json{{"vid", "zz"}, {"pid", "0x0105"}}, false},  // no digits read as 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry.dump());
        Usb u;
        u.pidList = {c.entry};
        // The device is never attached, so only the profile list decides the answer.
        EXPECT_EQ(u.usb.isCurrentDecive(std::make_shared<FakeHidDevice>(0xE1A5, 0x0105, 0xFF01, 1)),
                  c.known);
    }
    // "zz" reads as 0, so it matches a device whose vendor id is 0. In the table it failed only
    // because the device's vendor is E1A5.
    Usb u;
    u.pidList = {json{{"vid", "zz"}, {"pid", "0"}}};
    EXPECT_TRUE(u.usb.isCurrentDecive(std::make_shared<FakeHidDevice>(0, 0, 0xFF01, 1)));
}

// Each acceptance schedules its own request one second later, but both requests are written to
// whichever interface is held when they fire. Trace: first accepted at t=0, second at t=0.5;
// nothing at t=0.99; first request at t=1.0 and second at t=1.5, both to second.
TEST(UsbManager, TwoVendorInterfacesBothFeedTheParserAndBothRequestsGoToTheLastOne) {
    Usb u;
    auto first = u.attach(0xE1A5, 0x0105, 0xFF01);
    u.dispatch.advance(0.5);
    auto second = u.attach(0xE1A5, 0x0105, 0xFF02);
    EXPECT_EQ(u.usb.deviceRef(), second);

    first->deliver(kKeyReport);
    second->deliver(kKeyReport);
    // Both interfaces remain wired to the parser after the handle moves, so each report produces
    // its own pair of recorder calls.
    EXPECT_EQ(u.keys.calls, (std::vector<std::string>{"bt:0", "key:21", "bt:0", "key:21"}));

    u.dispatch.advance(0.49);
    EXPECT_TRUE(second->writes.empty());
    u.dispatch.advance(0.01);  // one second after the first acceptance
    ASSERT_EQ(second->writes.size(), 1u);
    u.dispatch.advance(0.5);
    ASSERT_EQ(second->writes.size(), 2u);
    EXPECT_TRUE(first->writes.empty());
    for (const auto& w : second->writes) {
        EXPECT_EQ(w.reportId, 0x0A);
        EXPECT_EQ(w.report, padded({0x0A, 0x04, 0xA0}, 8));
    }
}

// Every write goes out under report id 0x0A. Receiver ids get a different information request from
// the other profile ids. sendPacket pads short packets with zeros and cuts long ones to 8 bytes:
// the 4-byte packet gains four zeros, and the 10-byte packet loses bytes 9 and 10.
TEST(UsbManager, InformationRequestAndPacketsArePaddedOrCutToEightBytes) {
    struct Case {
        const char* name;
        uint16_t vid, pid;
        Bytes packet;  // empty: the information request one second after acceptance
        Bytes wire;
    };
    const Case cases[] = {
        {"receiver's own request", 0x1EA7, 0x0066, {}, padded({0xB5, 0x2D}, 8)},
        {"information request", 0xE1A5, 0x0105, {}, padded({0x0A, 0x04, 0xA0}, 8)},
        {"dpi packet of 4 bytes",
         0xE1A5,
         0x0105,
         {0x0A, 0x03, 0x22, 0x05},
         {0x0A, 0x03, 0x22, 0x05, 0, 0, 0, 0}},
        {"long packet is cut",
         0xE1A5,
         0x0105,
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
         {1, 2, 3, 4, 5, 6, 7, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Usb u;
        // Without this entry the receiver ids are unknown and its interface would not be accepted.
        u.pidList.push_back(json{{"vid", "1EA7"}, {"pid", "0066"}});
        auto d = u.attach(c.vid, c.pid, 0xFF01);
        // An empty packet means the case waits the full second for the scheduled information
        // request instead of sending.
        if (c.packet.empty())
            u.dispatch.advance(1.0);
        else
            u.usb.sendPacket(c.packet);
        ASSERT_EQ(d->writes.size(), 1u);
        EXPECT_EQ(d->writes[0].reportId, 0x0A);
        EXPECT_EQ(d->writes[0].report, c.wire);
    }
}

// An interface that cannot be opened is never held. Data sends, firmware commands and the timed
// request then write nothing, and the manufacturer name stays empty.
TEST(UsbManager, NothingIsSentOrOpenedWithoutAnAcceptedMouse) {
    Usb u;
    auto closed = std::make_shared<FakeHidDevice>(0xE1A5, 0x0105, 0xFF01, 1);
    closed->openable = false;
    u.backend.attach(closed);
    EXPECT_EQ(u.usb.deviceRef(), nullptr);
    u.usb.sendHidData({0x0A, 0x03, 0x22, 0x05});
    u.usb.otaStartsOpen();
    u.usb.otaUpdateWith({1, 2, 3});
    u.dispatch.advance(2);
    EXPECT_TRUE(closed->writes.empty());
    EXPECT_EQ(u.usb.getManufacturerName(), "");
}

// The log line shows the 4-byte packet as the 8 padded bytes actually handed to the device, in
// hex.
TEST(UsbManager, FailedWriteIsLoggedWithTheEightBytes) {
    Usb u;
    auto d = u.attach(0xE1A5, 0x0105, 0xFF01);
    d->writable = false;
    // stdout is captured around the send alone, so the message is known to come from the failed
    // write.
    testing::internal::CaptureStdout();
    u.usb.sendHidData({0x0A, 0x03, 0x22, 0x05});
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("发送数据失败： {length = 8, bytes = 0x0a03220500000000}"),
              std::string::npos)
        << out;
}

// Mode 1 and mode 0 count as unplugged: the record is dropped, one refresh is posted and the
// handle is cleared. With mode 2 the record stays and no refresh is posted, yet the handle is
// still cleared when the held data interface itself leaves.
TEST(UsbManager, RemovalClearsTheRemovedHandleWhateverTheLink) {
    struct Case {
        const char* name;
        int64_t mode;
        bool removeData;  // else a second, unheld interface of the same mouse
        bool recordCleared;
    };
    const Case cases[] = {
        {"USB current, data interface", 1, true, true},
        {"no record, other interface of the mouse", 0, false, true},
        {"Bluetooth current, data interface", 2, true, false},
        {"Bluetooth current, other interface", 2, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Usb u;
        // Never attached, but it carries the same ids as the held interface, so detaching it
        // counts as the same mouse leaving.
        auto other = std::make_shared<FakeHidDevice>(0xE1A5, 0x0105, 0xFF00, 1);
        auto d = u.attach(0xE1A5, 0x0105, 0xFF01);
        auto record = u.info.mouseInfoItem();
        record->deviceConnectionMode = c.mode;
        record->sn = "zentro01";
        u.backend.detach(c.removeData ? std::shared_ptr<FakeHidDevice>(d) : other);

        EXPECT_EQ(u.info.mouseInfoItem() == record, !c.recordCleared);
        EXPECT_EQ(u.refreshes, c.recordCleared ? 1 : 0);
        // Cleared when the mouse counts as unplugged, and always when the held device left.
        EXPECT_EQ(u.usb.deviceRef() == nullptr, c.recordCleared || c.removeData);
        // The pending information request goes nowhere once the handle is cleared.
        u.dispatch.advance(1);
        // The pending request lands only if the handle survived, so the write list is empty
        // exactly when the handle is null.
        EXPECT_EQ(d->writes.empty(), u.usb.deviceRef() == nullptr);
    }
}

// Firmware writes use report id 0 and are 64 bytes long. otaStartsOpen sends its own opening
// command, short commands are zero-padded and the 70-byte command is cut to 64. Incoming reports
// reach only a currently installed block: the report before it is set and the one after it is
// cleared are dropped.
TEST(UsbManager, FirmwareInterfaceReportsAndRemoval) {
    Usb u;
    auto ota = u.attach(0x046A, 0x0001, 0x0001, 0);
    u.usb.otaStartsOpen();
    u.usb.otaUpdateWith({0x01, 0x00, 0x04});
    Bytes longCommand(70, 0x55);
    u.usb.otaUpdateWith(longCommand);
    ASSERT_EQ(ota->writes.size(), 3u);
    EXPECT_EQ(ota->writes[0].reportId, 0);
    EXPECT_EQ(ota->writes[0].report, padded({0x0A, 0x00, 0x01, 0x02}, 64));
    EXPECT_EQ(ota->writes[1].report, padded({0x01, 0x00, 0x04}, 64));
    EXPECT_EQ(ota->writes[2].report, Bytes(64, 0x55));

    std::vector<Bytes> answers;
    ota->deliver(Bytes(64, 1));  // no consumer yet: dropped
    u.usb.hidOtaUpdateBlock([&](const Bytes& r) { answers.push_back(r); });
    ota->deliver(Bytes(64, 2));
    u.usb.hidOtaUpdateBlock(nullptr);
    ota->deliver(Bytes(64, 3));
    EXPECT_EQ(answers, std::vector<Bytes>{Bytes(64, 2)});

    // Not a known mouse: the record stays, but the gone interface is no longer written.
    u.info.mouseInfoItem()->deviceConnectionMode = 1;
    auto record = u.info.mouseInfoItem();
    // Only the firmware interface leaves. Even with mode 1 the record and the refresh count stay,
    // but the firmware handle is cleared so later commands write nothing.
    u.backend.detach(ota);
    EXPECT_EQ(u.info.mouseInfoItem(), record);
    EXPECT_EQ(u.refreshes, 0);
    EXPECT_EQ(u.usb.otaDeviceRef(), nullptr);
    u.usb.otaUpdateWith({1});
    EXPECT_EQ(ota->writes.size(), 3u);
}

// A command issued off the main loop is queued on the dispatcher rather than written directly;
// runPending performs the write.
TEST(UsbManager, FirmwareCommandFromAWorkerThreadIsWrittenOnTheMainLoop) {
    Usb u;
    auto ota = u.attach(0x046A, 0x0001, 0x0001, 0);
    std::thread worker([&] { u.usb.otaUpdateWith({0x01}); });
    worker.join();
    EXPECT_TRUE(ota->writes.empty());
    u.dispatch.runPending();
    ASSERT_EQ(ota->writes.size(), 1u);
}

// The product string becomes the manufacturer name only when it converts. A 150-character text
// keeps its first 99 characters, while a non-ASCII text logs the conversion failure and leaves the
// name empty.
TEST(UsbManager, ProductStringConvertsOnlyWhatTheCLocaleCan) {
    const struct {
        std::string product, name;
        bool failure;
    } cases[] = {{"Mivora M5 Receiver", "Mivora M5 Receiver", false},
                 {std::string(150, 'x'), std::string(99, 'x'), false},
                 {"Mivora \xC3\x9C", "", true}};
    for (const auto& c : cases) {
        Usb u;
        testing::internal::CaptureStdout();
        auto d = u.attach(0xE1A5, 0x0105, 0xFF01, 1, {{"Product", c.product}});
        EXPECT_EQ(testing::internal::GetCapturedStdout().find("转换失败\n") != std::string::npos,
                  c.failure)
            << c.product;
        EXPECT_EQ(u.usb.getManufacturerName(), c.name);
    }
}

// The read-only link view answers nullopt when no data interface is held or when a text fails to
// convert, and "" for a property that is missing. After detach, ids read 0.
TEST(UsbManager, LinkStateFollowsTheHeldInterface) {
    Usb u;
    const UsbLinkState& state = u.usb;
    EXPECT_FALSE(state.hasDataInterface());
    EXPECT_EQ(state.dataInterfaceText("Product"), std::nullopt);
    auto d = u.attach(0xE1A5, 0x0105, 0xFF01, 1,
                      {{"Manufacturer", "Mivora \xC3\xA9"}, {"Product", "Voice Mouse"}});
    EXPECT_TRUE(state.hasDataInterface());
    EXPECT_EQ(state.dataInterfaceVendorId(), 0xE1A5);
    EXPECT_EQ(state.dataInterfaceProductId(), 0x0105);
    EXPECT_EQ(state.dataInterfaceText("Manufacturer"), std::nullopt) << "does not convert";
    EXPECT_EQ(state.dataInterfaceText("Product"), "Voice Mouse");
    EXPECT_EQ(state.dataInterfaceText("SerialNumber"), "") << "missing";
    u.backend.detach(d);
    EXPECT_FALSE(state.hasDataInterface());
    EXPECT_EQ(state.dataInterfaceVendorId(), 0);
    EXPECT_EQ(state.dataInterfaceText("Product"), std::nullopt);
}

// A receiver whose manufacturer string is not ASCII: the conversion fails once, when it is
// accepted, and the audio reports that ask for the manufacturer log nothing.
TEST(UsbManager, AudioReportsOfANonAsciiManufacturerLogNothing) {
    Usb u;
    HXUserInfoData session;
    // The reports object reads device texts through the manager's link state, which is why the
    // manufacturer conversion matters here.
    MouseInfoReports reports(session, u.center, &u.dispatch, nullptr, nullptr, &u.usb);
    SBCUtil sbc;
    AudioReportDecoder decoder(sbc, &reports);
    u.parser.setDeviceInfoReports(&reports);
    u.parser.setAudioFrameDecoder(&decoder);
    int pcm = 0;
    u.parser.pcmAudioCallBack([&](const Bytes&, bool) { ++pcm; });
    testing::internal::CaptureStdout();
    auto d = u.attach(0xE1A5, 0x0105, 0xFF01, 1, {{"Manufacturer", "Mivora \xE2\x84\xA2"}});
    const std::string accepted = testing::internal::GetCapturedStdout();
    // The failure is logged once, at acceptance.
    EXPECT_NE(accepted.find("转换失败"), std::string::npos);

    Bytes audio = padded({0x9C, 0x31}, 64);
    testing::internal::CaptureStdout();
    // A hundred audio reports each lead to a manufacturer lookup, yet none of them logs again, and
    // the manufacturer stays empty.
    for (int i = 0; i < 100; ++i) d->deliver(audio);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "") << out.substr(0, 300);
    EXPECT_EQ(reports.getManufacturer(), "");
}

// Numeric reads keep only the low 16 bits, so 0x1E1A5 gives 0xE1A5. A text property or a null
// device reads as 0. Text reads return 0 on success and -1 for a missing property or a null
// device. Capacity 0 writes nothing. The 0xFF byte becomes '?' while é survives, and capacity 3
// keeps two characters plus the terminator.
TEST(UsbDeviceProperties, ReadersOfNumbersAndTexts) {
    FakeHidDevice d(0xE1A5, 0x0105, 0xFF01, 1);
    d.numbers["VendorID"] = 0x1E1A5;  // only the low 16 bits count
    d.strings["Manufacturer"] = "Mi\xC3\xA9 \xFF";
    EXPECT_EQ(usbDeviceVendorID(&d), 0xE1A5);
    EXPECT_EQ(usbDeviceIntProperty(&d, "Manufacturer"), 0);
    EXPECT_EQ(usbDeviceIntProperty(nullptr, "VendorID"), 0);

    wchar_t buffer[8] = {L'z', L'z'};
    EXPECT_EQ(usbDeviceManufacturer(&d, buffer, 0), 0);
    EXPECT_EQ(buffer[0], L'z');  // capacity 0 writes nothing
    EXPECT_EQ(usbDeviceSerialNumber(&d, buffer, 8), -1);
    EXPECT_EQ(buffer[0], L'\0');
    EXPECT_EQ(usbDeviceManufacturer(&d, buffer, 8), 0);
    EXPECT_EQ(std::wstring(buffer), L"Mi\u00e9 ?");
    EXPECT_EQ(usbDeviceManufacturer(&d, buffer, 3), 0);
    EXPECT_EQ(std::wstring(buffer), L"Mi");
    EXPECT_EQ(usbDeviceProduct(nullptr, buffer, 8), -1);
}

}  // namespace
}  // namespace mivora

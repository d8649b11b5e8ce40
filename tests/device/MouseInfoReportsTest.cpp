/*
 * Feeds device reports through ConnectionDataManager into MouseInfoReports. It then checks the
 * session's mouse information record, the DPI list chosen for the model, the notifications posted
 * and the lines logged. Each information report builds a new record, using the USB and Bluetooth
 * link state to decide the protocol and the identification. A receiver serial report copies the
 * previous record with the new serial, posts a keyboard event at once and posts a view refresh one
 * second later. Each notification is recorded with the virtual time it was posted at, so delays
 * show up when dispatch is advanced.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/NotificationCenter.h"
#include "device/ConnectionDataManager.h"
#include "device/DataHandle.h"
#include "device/MouseInfoReports.h"
#include "device/SendDataManage.h"
#include "fakes/FakeLinkState.h"
#include "fakes/ManualDispatch.h"
#include "profiles/DpiManger.h"
#include "profiles/ProfileFixture.h"

namespace mivora {
namespace {

using Bytes = std::vector<uint8_t>;

// Turns each pair of hex digits into a byte; an odd trailing digit is dropped.
Bytes hex(const std::string& text) {
    Bytes out;
    for (size_t i = 0; i + 1 < text.size(); i += 2) {
        out.push_back(static_cast<uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
    }
    return out;
}

// An information report: id, state, -, power, dpi, key byte 0, model low, type, firmware,
// model high, serial 12 34 56 78 9a bc.
Bytes info(uint8_t state, uint8_t power, uint8_t dpi, uint8_t b6, uint8_t b7, uint8_t fw,
           uint8_t b9) {
    return Bytes{0x0a, state, 0x00, power, dpi,  0x00, b6,   b7,
                 fw,   b9,    0x12, 0x34,  0x56, 0x78, 0x9a, 0xbc};
}

// The parser with the real handler over fake links, a private session record, notification
// centre, virtual time and a profile tree in a temporary folder.
class Reports : public test::ProfileFixture {
  protected:
    Reports() {
        for (const char* name :
             {"RefreshViewNotification", "RefreshPowerNotification", "KeyboardEventNotification"}) {
            // Each observer appends its name with the current virtual time, so the order and
            // timing of posts can be compared as strings.
            tokens.push_back(center.addObserver(name, [this, name] {
                posted.push_back(std::string(name) + "@" + std::to_string(dispatch.now()));
            }));
        }
    }

    // The record the session holds right now; a different pointer means a new record.
    std::shared_ptr<HXMouseInfoItem> record() { return session.mouseInfoItem(); }

    test::ManualDispatch dispatch;
    NotificationCenter center;
    std::vector<NotificationCenter::Token> tokens;
    std::vector<std::string> posted;
    test::FakeUsbLinkState usb;
    test::FakeBleLinkState ble;
    // Members are built in declaration order, so sender and dpi exist before reports and parser
    // take them.
    SendDataManage sender{session};
    DpiManger dpi{session, sender};
    MouseInfoReports reports{session, center, &dispatch, &dpi, &store, &usb, &ble};
    ConnectionDataManager parser{&reports};
};

TEST_F(Reports, InformationReportFillsANewRecord) {
    const std::string newService = "0783fff1-8535-b5a0-7140-a304d2495cb8";
    struct Case {
        const char* name;
        bool isBooth;
        std::optional<std::string> manufacturer;  // none: does not convert
        std::vector<std::string> services;
        bool newAgreement;
        Bytes report;
        bool url;
        double power;
        int64_t dpi, type, deviceNum;
        const char* firmware;
    };
    const std::vector<Case> cases{
        {"old protocol over USB",
         false,
         "Other",
         {},
         false,
         info(0x04, 0xff, 0x22, 0x05, 0x3a, 12, 0x10),
         true,
         255.0,
         0x22,
         10,
         19,
         "12"},
        {"old protocol, every nibble",
         false,
         "",
         {},
         false,
         info(0x00, 50, 3, 0xff, 0xf7, 0, 0xff),
         false,
         50.0,
         3,
         7,
         0xff,
         "0"},
        {"new protocol by manufacturer",
         false,
         "Tovel.AI",
         {},
         false,
         info(0x05, 80, 2, 0x05, 0x3a, 200, 0x01),
         true,
         80.0,
         2,
         10,
         261,
         "200"},
        {"manufacturer compared with its case",
         false,
         "tovel.ai",
         {},
         false,
         info(0x00, 80, 2, 0x05, 0x3a, 1, 0x01),
         false,
         80.0,
         2,
         10,
         3,
         "1"},
        {"manufacturer that does not convert",
         false,
         std::nullopt,
         {},
         false,
         info(0x00, 80, 2, 0x05, 0x3a, 1, 0x01),
         false,
         80.0,
         2,
         10,
         3,
         "1"},
        {"new protocol by service over BLE",
         true,
         "",
         {"FFF0", newService},
         false,
         info(0x00, 1, 1, 0x05, 0x01, 1, 0x01),
         false,
         1.0,
         1,
         1,
         261,
         "1"},
        {"new protocol by the missing FFF0 over BLE",
         true,
         "",
         {"FFE0"},
         true,
         info(0x00, 1, 1, 0xff, 0x01, 1, 0xff),
         false,
         1.0,
         1,
         1,
         65535,
         "1"},
        {"old protocol over BLE ignores the USB manufacturer",
         true,
         "Tovel.AI",
         {"FFF0"},
         false,
         info(0x00, 1, 1, 0x05, 0x3a, 1, 0x10),
         false,
         1.0,
         1,
         10,
         19,
         "1"},
    };
    // Each case starts with no record and fresh link state, so only that case's report decides the
    // result.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        session.setMouseInfoItem(nullptr);
        // The USB link is held with the case's manufacturer, or with none when it does not
        // convert.
        usb.hold(0x1234, 0x5678, c.manufacturer);
        ble.services = c.services;
        ble.newAgreement = c.newAgreement;
        auto before = record();
        testing::internal::CaptureStdout();
        parser.beginProcessingTheConnectionData(c.report, c.isBooth);
        std::string out = testing::internal::GetCapturedStdout();
        auto r = record();
        EXPECT_NE(r, before) << "replaced whole, not changed in place";
        EXPECT_EQ(r->isOpenDownUrl, c.url);
        EXPECT_EQ(r->power, c.power);
        EXPECT_EQ(r->dpi, c.dpi);
        EXPECT_EQ(r->type, c.type);
        // The DPI manager switches to the option list for the parsed type.
        EXPECT_EQ(dpi.dpiArray(), *DpiManger::optionsForType(c.type)) << "the type's DPI list";
        EXPECT_EQ(r->deviceNum, c.deviceNum);
        EXPECT_EQ(r->softwareVersion, c.firmware);
        // The serial comes from the trailing bytes that info() fixes, so it is the same in every
        // case.
        EXPECT_EQ(r->sn, "zentro120056789abc");
        // Over Bluetooth the connection mode is 2 and vid and audio kind stay 0. Over USB the mode
        // is 1 and the vid is taken from the held link.
        EXPECT_EQ(r->deviceConnectionMode, c.isBooth ? 2 : 1);
        EXPECT_EQ(r->devieType, c.isBooth ? 0 : 1);
        EXPECT_EQ(r->vid, c.isBooth ? 0 : 0x1234);
        EXPECT_NE(out.find(fmt::format(">> byte[03]设备电量：{:.2f} %", c.power)),
                  std::string::npos)
            << out;
        EXPECT_EQ(out.find("转换失败"), std::string::npos)
            << "converted once by the link, never per report";
    }
}

// Reports that the handler rejects leave the session's own record as it was.
TEST_F(Reports, IgnoredInformationReportsChangeNothingAndPostNothing) {
    usb.hold(0x1234, 0x5678);
    const std::vector<std::pair<const char*, Bytes>> cases{
        {"all zero", Bytes(16, 0)},
        {"fifteen bytes", hex("0a0400500000053a0c01123456789a")},
        {"serial all zero", hex("0a0400500000053a0c0100000000000000")},
    };
    for (const auto& [name, report] : cases) {
        SCOPED_TRACE(name);
        posted.clear();
        auto mine = std::make_shared<HXMouseInfoItem>();
        mine->sn = "kept";
        session.setMouseInfoItem(mine);
        testing::internal::CaptureStdout();
        reports.setMouseInfo(report, false);
        std::string out = testing::internal::GetCapturedStdout();
        // The pointer and the serial are both unchanged, so the record was neither replaced nor
        // modified.
        EXPECT_EQ(record(), mine);
        EXPECT_EQ(record()->sn, "kept");
        EXPECT_EQ(record()->deviceNum, 0);
        EXPECT_TRUE(posted.empty());
        // The raw report is still logged through ConnectionDataManager::hajkdhaosd before it is
        // rejected.
        EXPECT_NE(out.find("设备信息：" + ConnectionDataManager::hajkdhaosd(report)),
                  std::string::npos);
        EXPECT_EQ(out.find(">>> SN"), std::string::npos);
    }
    // Too short for the parser to hand on at all.
    reports.setMouseInfo(Bytes{}, false);
    // An empty report posts nothing either.
    EXPECT_TRUE(posted.empty());
}

TEST_F(Reports, AppearingDeviceThenNewValuesThenGoneAndBack) {
    const Bytes report = info(0x01, 90, 2, 0x05, 0x3a, 3, 0x10);
    usb.hold(0x1234, 0x5678);
    parser.beginProcessingTheConnectionData(report, false);
    // The changed field shows that the next report builds the record from scratch.
    record()->devieType = 99;  // whatever was there is not carried over
    parser.beginProcessingTheConnectionData(report, false);
    EXPECT_EQ(record()->devieType, 1);
    EXPECT_EQ(record()->pid, 0x5678);
    // The same device over Bluetooth: vid, pid and audio kind start again from 0.
    parser.beginProcessingTheConnectionData(report, true);
    // The pid from the USB link is not used for a Bluetooth report.
    EXPECT_EQ(record()->pid, 0);
    EXPECT_EQ(record()->devieType, 0);
    // With no record, the next report counts as a device that has just appeared.
    session.setMouseInfoItem(nullptr);
    parser.beginProcessingTheConnectionData(report, true);
    auto empty = std::make_shared<HXMouseInfoItem>();
    empty->sn = "";
    session.setMouseInfoItem(empty);
    parser.beginProcessingTheConnectionData(report, true);
    // A report with no record, or with a record whose serial is empty, posts a view refresh. A
    // report over an existing record posts a power refresh. All five posts happen at time 0.
    EXPECT_EQ(posted, (std::vector<std::string>{
                          "RefreshViewNotification@0.000000", "RefreshPowerNotification@0.000000",
                          "RefreshPowerNotification@0.000000", "RefreshViewNotification@0.000000",
                          "RefreshViewNotification@0.000000"}));
}

TEST_F(Reports, UsbAudioKindFromTheIdentificationEntries) {
    // Model 19 (old protocol: byte 7 = 0x3a, byte 9 = 0x10) on vid 0x1EA5, pid 0x0113.
    const Bytes report = info(0x01, 90, 2, 0x00, 0x3a, 3, 0x10);
    // Builds one identification entry; a null vid, pid or model leaves that key out.
    auto entry = [](const char* vid, const char* pid, const char* model, bool raw,
                    const char* name) {
        nlohmann::json e{{"rawdata", raw}, {"name", name}};
        if (vid) e["vid"] = vid;
        if (pid) e["pid"] = pid;
        if (model) e["model"] = model;
        return e;
    };
    // The entry that sets the audio kind: its vid, pid and model agree with the held link and the
    // report, raw data is on, and its name matches the USB product name.
    const auto match = entry("0x1EA5", "0113", "19", true, "Voice Mouse");
    // Explicit arrays: a braced single json is an array to g++ and a copy to clang.
    const auto list = [](auto... e) { return nlohmann::json::array({e...}); };
    struct Case {
        const char* name;
        nlohmann::json local, cloud;  // identification lists; cloud null: none held
        bool isBooth, held;
        int64_t devieType;
    };
    // Over USB, devieType is 6 on a match and 1 otherwise, and it is 0 over Bluetooth or with no
    // USB interface. A later entry that does not match does not undo an earlier match. A non-empty
    // cloud list replaces the profile's list, while an empty one does not.
    const std::vector<Case> cases{
        {"match", list(match), nullptr, false, true, 6},
        {"other name", list(entry("0x1EA5", "0113", "19", true, "Other")), nullptr, false, true, 1},
        {"no raw data", list(entry("0x1EA5", "0113", "19", false, "Voice Mouse")), nullptr, false,
         true, 1},
        {"other model", list(entry("0x1EA5", "0113", "20", true, "Voice Mouse")), nullptr, false,
         true, 1},
        {"entry without a model is skipped",
         list(entry("1EA5", "0113", nullptr, true, "Voice Mouse"), match), nullptr, false, true, 6},
        {"no early stop",
         {match, entry("1EA5", "113", "19", false, "Voice Mouse")},
         nullptr,
         false,
         true,
         6},
        {"cloud entries win even without a match", list(match),
         list(entry("0x1EA5", "0113", "19", true, "Other")), false, true, 1},
        {"cloud entries that match", nlohmann::json::array(), list(match), false, true, 6},
        {"an empty cloud list falls back to the profile", list(match), nlohmann::json::array(),
         false, true, 6},
        {"bluetooth report", list(match), nullptr, true, true, 0},
        {"no USB interface", list(match), nullptr, false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The profile's identification list comes from the case, and model 19 is loaded again each
        // time.
        writeProfile("19.Voice", {{"device", "Voice"}, {"identification", c.local}});
        load(19);
        // The record goes first: dropping it drops a held cloud configuration as well.
        session.setMouseInfoItem(nullptr);
        session.deviceModel = nullptr;
        if (!c.cloud.is_null()) {
            session.deviceModel = std::make_shared<CloudDeviceModel>(
                model::fromJson<CloudDeviceModel>({{"identification", c.cloud}}));
        }
        // A fresh link state, so a case with held set to false has no USB interface at all.
        usb = test::FakeUsbLinkState();
        if (c.held) usb.hold(0x1EA5, 0x0113, "Maker", "Voice Mouse");
        testing::internal::CaptureStdout();
        parser.beginProcessingTheConnectionData(report, c.isBooth);
        std::string out = testing::internal::GetCapturedStdout();
        // Every case reports model 19, whatever the audio kind.
        EXPECT_EQ(record()->deviceNum, 19);
        EXPECT_EQ(record()->devieType, c.devieType);
        // The mic log line appears exactly when the audio kind is set.
        EXPECT_EQ(out.find("mic rowdata") != std::string::npos, c.devieType == 6);
    }
}

TEST_F(Reports, ReceiverSerialReport) {
    // Holding the receiver's own vendor and product ids is what makes serial reports count.
    usb.hold(MouseInfoReports::kReceiverVendorId, MouseInfoReports::kReceiverProductId);
    auto previous = std::make_shared<HXMouseInfoItem>();
    previous->deviceConnectionMode = 1;
    previous->dpi = 7;
    session.setMouseInfoItem(previous);

    // The new record keeps the previous record's other fields, such as the mode and the DPI.
    parser.beginProcessingTheConnectionData(hex("b50178563412cd40"), false);
    EXPECT_EQ(record()->sn, "12345678-40CD");
    EXPECT_EQ(record()->deviceNum, 205);
    EXPECT_EQ(record()->deviceConnectionMode, 1);
    EXPECT_EQ(record()->dpi, 7);
    EXPECT_EQ(previous->sn, std::nullopt) << "the previous record is left as it was";
    EXPECT_EQ(posted, std::vector<std::string>{"KeyboardEventNotification@0.000000"});
    // The view refresh waits for the full second: it is not posted at 0.999 s, and it is posted at
    // 1.000 s.
    dispatch.advance(0.999);
    EXPECT_EQ(posted.size(), 1u);
    dispatch.advance(0.001);
    EXPECT_EQ(posted.back(), "RefreshViewNotification@1.000000");

    // Anything else from the receiver, and the same bytes from another device, do nothing.
    posted.clear();
    session.setMouseInfoItem(nullptr);
    // Three other byte sequences sent while the receiver is held change nothing and post nothing.
    for (const Bytes& r : {hex("b50178563412cd41"), hex("b50178563412cd"), hex("0a0400500021")}) {
        parser.beginProcessingTheConnectionData(r, false);
    }
    // The same serial bytes from a different vid and pid are ignored too.
    usb.hold(0x1EA7, 0x0067);
    testing::internal::CaptureStdout();
    parser.beginProcessingTheConnectionData(hex("b50178563412cd40"), false);
    testing::internal::GetCapturedStdout();
    dispatch.advance(5);
    EXPECT_TRUE(posted.empty());
    // No serial was ever set on the record.
    EXPECT_FALSE(record()->sn);
}

TEST(DataHandle, SerialTextAndByteHelpers) {
    EXPECT_EQ(handle::getSN(hex("123456789abc")), "zentro120056789abc");
    EXPECT_EQ(handle::getSN(hex("ffffffffffff")), "zentroff00ffffffff");
    EXPECT_EQ(handle::getSN(hex("000000000001")), "zentro000000000001");
    // Only the first byte is read, so ff01 gives 255.
    EXPECT_EQ(MouseInfoReports::getDataIntValue(hex("ff01")), 255);
    // Empty data reads as 0 and counts as all zeros.
    EXPECT_EQ(MouseInfoReports::getDataIntValue({}), 0);
    EXPECT_TRUE(MouseInfoReports::isDataAllZeros({}));
    EXPECT_FALSE(MouseInfoReports::isDataAllZeros(hex("000001")));
}

}  // namespace
}  // namespace mivora

/*
 * Checks how DpiManger turns a mouse type's raw DPI reading into a list position and a label, and
 * turns a position back into the raw value it sends over USB. Each test builds one session record,
 * a SendDataManage over a recording fake USB sink, and a DpiManger over both. connect stores a
 * USB-connected mouse item of a given type and raw reading in that session, then selects the
 * type's option list. The tests read positions and labels back, check the round trip over every
 * position, and inspect the single packet that a position write produces.
 */
#include <gtest/gtest.h>

#include "core/HXUserInfoData.h"
#include "device/SendDataManage.h"
#include "fakes/FakePacketSink.h"
#include "profiles/DpiManger.h"

namespace mivora {
namespace {

using Strings = std::vector<std::string>;

// A USB-connected mouse of a model type, DPI packets recorded.
class DpiMangerTest : public ::testing::Test {
  protected:
    // Members are built in declaration order (session, usb, sender, dpi), so sender and dpi
    // receive objects that already exist.
    DpiMangerTest() : sender(session, &usb), dpi(session, sender) {}

    void connect(int64_t type, int64_t raw = 0) {
        auto item = std::make_shared<HXMouseInfoItem>();
        item->sn = "SN";
        // Mode 1 is the USB connection the class comment describes. The raw reading is stored on
        // the item because getDpiStringWithDpiNum takes no argument and reads it from the session.
        item->deviceConnectionMode = 1;
        item->type = type;
        item->dpi = raw;
        session.setMouseInfoItem(item);
        // The list is selected after the item is stored, so each call replaces whatever list the
        // previous case left.
        dpi.setMouseDpiArrayWithType(type);
    }

    HXUserInfoData session;
    test::FakePacketSink usb;
    SendDataManage sender;
    DpiManger dpi;
};

TEST_F(DpiMangerTest, RawToPositionAndText) {
    // Each row gives a type, a raw reading, and the position and label expected for them. Readings
    // not in the table fall back by type: type 11 raw 90 and type 12 raw 19 land on position 0.
    // Type 1 raw 9 keeps 9 as its position, and because type 1 has only five labels, it gets no
    // label.
    const struct {
        int64_t type, raw, position;
        const char* text;
    } cases[] = {
        {11, 32, 0, "1200"},   {11, 84, 4, "3200"},   {11, 90, 0, "1200"},  {11, 33, 1, "1600"},
        {12, 16, 0, "1600"},   {12, 40, 4, "4000"},   {12, 63, 4, "4000"},  {12, 19, 0, "1600"},
        {5, 6, 5, "1400"},     {5, 5, 5, "1400"},     {5, 7, 6, "1600"},    {5, 4, 4, "1200"},
        {2, 61, 2, "1600dpi"}, {2, 62, 3, "2400dpi"}, {2, 29, 0, "800dpi"}, {2, 0, 0, "800dpi"},
        {9, 128, 0, "800"},    {9, 127, 3, "3000"},   {9, 36, 1, "1600"},   {10, 131, 4, "5000"},
        {10, 132, 0, "800"},   {6, 59, 4, "3200"},    {6, 60, 5, "4000"},   {7, 62, 5, "1800"},
        {7, 63, 6, "2400"},    {7, 20, 0, "600"},     {1, 3, 3, "1200"},    {3, 4, 4, "1600"},
        {4, 2, 2, "1200"},     {8, 1, 1, "2000"},     {1, 9, 9, ""},  // past the list: no text
    };
    for (const auto& c : cases) {
        connect(c.type, c.raw);
        // Type and raw are streamed into the message so a failure names its row.
        EXPECT_EQ(dpi.getIndexWithDpiNum(c.raw), c.position) << c.type << "/" << c.raw;
        EXPECT_EQ(dpi.getDpiStringWithDpiNum(), c.text) << c.type << "/" << c.raw;
    }
}

TEST_F(DpiMangerTest, EveryRawValueOfATypeReadsBackAsItsPosition) {
    for (int64_t type = 0; type <= 13; ++type) {
        connect(type);
        const auto* options = DpiManger::optionsForType(type);
        // Types with no option table get eight positions probed, and the round trip must still
        // hold for them.
        const int64_t count = options ? static_cast<int64_t>(options->size()) : 8;
        for (int64_t position = 0; position < count; ++position)
            EXPECT_EQ(dpi.getIndexWithDpiNum(dpi.getDpiNumWithIndex(position)), position)
                << type << "/" << position;
    }
}

TEST_F(DpiMangerTest, PositionsSendTheirRawValue) {
    const struct {
        int64_t type, position;
        uint8_t raw;
    } cases[] = {
        {5, 5, 6},   {2, 2, 46}, {2, 4, 4},  // outside the table: the position itself
        {6, 5, 66},  {7, 6, 63}, {9, 3, 127}, {10, 4, 131}, {11, 0, 32},
        {12, 4, 40}, {1, 3, 3},  {8, 2, 2},   {0, 1, 1},
    };
    for (const auto& c : cases) {
        connect(c.type);
        // The packet list is cleared per case, so the size check counts only this write.
        usb.packets.clear();
        EXPECT_TRUE(dpi.setDpiNumByIndex(c.position));
        ASSERT_EQ(usb.packets.size(), 1u);
        // Every write is one four-byte packet whose last byte is the raw value. For type 2,
        // position 2 sends 46, but position 4 lies past the type's four labels and sends 4 itself.
        EXPECT_EQ(usb.packets[0], (std::vector<uint8_t>{0x0A, 0x03, 0x22, c.raw}))
            << c.type << "/" << c.position;
    }
}

TEST_F(DpiMangerTest, UnknownLabelSendsNothingAndSaysSo) {
    connect(2);
    // Labels match exactly. Type 2's labels end in "dpi", so the bare number is not found.
    const int64_t position = dpi.getIndexWithDpiString("1600");  // type 2 says "1600dpi"
    EXPECT_EQ(position, DpiManger::NSNotFound);
    // Both the not-found sentinel and -1 are refused with false, and neither sends a packet.
    EXPECT_FALSE(dpi.setDpiNumByIndex(position));
    EXPECT_FALSE(dpi.setDpiNumByIndex(-1));
    EXPECT_TRUE(usb.packets.empty());

    EXPECT_EQ(dpi.getIndexWithDpiString("1600dpi"), 2);
    EXPECT_TRUE(dpi.setDpiNumByIndex(dpi.getIndexWithDpiString("1600dpi")));
    EXPECT_EQ(usb.packets.size(), 1u);
}

TEST_F(DpiMangerTest, OptionListFollowsReportsOfKnownTypes) {
    const Strings type1{"600", "800", "1000", "1200", "1600"};
    // No list is stored before a type is set, yet getMouseDpiArray still answers with type 1's
    // list.
    EXPECT_FALSE(dpi.dpiArray());
    EXPECT_EQ(dpi.getMouseDpiArray(), type1);  // not stored
    EXPECT_FALSE(dpi.dpiArray());

    dpi.setMouseDpiArrayWithType(6);
    const Strings type6{"800", "1200", "1600", "2400", "3200", "4000"};
    EXPECT_EQ(dpi.getMouseDpiArray(), type6);
    // Types 0, 13 and -1 have no table, so each one leaves type 6's list in place.
    for (int64_t unknown : {0, 13, -1}) {
        dpi.setMouseDpiArrayWithType(unknown);
        EXPECT_EQ(dpi.getMouseDpiArray(), type6) << unknown;
    }
    for (int64_t type = 1; type <= 12; ++type) {
        dpi.setMouseDpiArrayWithType(type);
        EXPECT_EQ(dpi.getMouseDpiArray(), *DpiManger::optionsForType(type));
    }
    // The loop ended on type 12, so its list is the one that remains.
    EXPECT_EQ(dpi.getMouseDpiArray(), (Strings{"1600", "2000", "2400", "3200", "4000"}));
    dpi.setMouseDpiArrayWithType(2);
    EXPECT_EQ(dpi.getMouseDpiArray(), (Strings{"800dpi", "1200dpi", "1600dpi", "2400dpi"}));
}

TEST_F(DpiMangerTest, NoDeviceLeavesEveryValueUnchanged) {
    session.setMouseInfoItem(nullptr);
    for (int64_t v : {0, 5, 46, 200}) {
        // With no mouse item, both conversions return their argument unchanged; for example, 46
        // stays 46.
        EXPECT_EQ(dpi.getIndexWithDpiNum(v), v);
        EXPECT_EQ(dpi.getDpiNumWithIndex(v), v);
    }
}

}  // namespace
}  // namespace mivora

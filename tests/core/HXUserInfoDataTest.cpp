#include <gtest/gtest.h>

#include "core/HXUserInfoData.h"

namespace mivora {
namespace {

TEST(HXUserInfoData, CurrentDeviceIsNeverAbsentAndStaysTheSameUntilReplaced) {
    HXUserInfoData info;
    EXPECT_EQ(info.netStatus, 0);

    auto first = info.mouseInfoItem();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->deviceConnectionMode, 0);
    EXPECT_FALSE(first->sn.has_value());
    EXPECT_FALSE(first->hasDevice());
    EXPECT_EQ(info.mouseInfoItem(), first);

    auto report = std::make_shared<HXMouseInfoItem>();
    report->sn = "zentro120056789abc";
    report->deviceConnectionMode = 2;
    info.setMouseInfoItem(report);
    EXPECT_EQ(info.mouseInfoItem(), report);

    // The device went away: the next read is a fresh empty record, not the old one.
    info.setMouseInfoItem(nullptr);
    auto after = info.mouseInfoItem();
    EXPECT_NE(after, report);
    EXPECT_NE(after, first);
    EXPECT_FALSE(after->sn.has_value());
    EXPECT_EQ(after->deviceConnectionMode, 0);
    EXPECT_EQ(report->sn, "zentro120056789abc");  // a holder of the old record keeps its copy
}

TEST(HXUserInfoData, AbsentAndEmptySerialBothMeanNoDevice) {
    HXMouseInfoItem item;
    EXPECT_FALSE(item.hasDevice());
    item.sn = "";
    EXPECT_FALSE(item.hasDevice());
    item.sn = "12345678-40CD";
    EXPECT_TRUE(item.hasDevice());
}

TEST(HXUserInfoData, SharedAccessorIsOneInstance) {
    EXPECT_EQ(&HXUserInfoData::sharedHXUserInfoData(), &HXUserInfoData::sharedHXUserInfoData());
}

}  // namespace
}  // namespace mivora

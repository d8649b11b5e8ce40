/*
 * Checks that AppStatusManage::getStatusList turns a Facts record into exactly twelve items at
 * fixed positions, and that net status, clockOff and the device link decide items 5, 6 and 11.
 */
#include <gtest/gtest.h>

#include <clocale>

#include "home/routes/AppStatusManage.h"

namespace mivora::test {
namespace {

TEST(AppStatusManage, TwelveItemsWithRealStatuses) {
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    std::setlocale(LC_ALL, "de_DE.UTF-8");  // a decimal comma, where installed
    AppStatusManage::Facts f;
    f.bundlePath = "/usr/bin/mivora";
    f.bootUpSwitch = true;
    f.deviceName = "Pendra M1";
    f.model = 7;
    f.dpiLabel = "1600";
    f.battery = 87.5;
    f.timestamp = "2024-05-01 07:45:07";
    // Only kinds 1 and 3 are granted, so two of the four permission items read as on and two as
    // off.
    f.permission = [](int64_t kind) { return kind == 1 || kind == 3; };
    // Net status 1 or 2 gives network 1, while 0 or -1 gives 0; the clock item is the inverse of
    // clockOff; connected follows the device flag.
    const struct {
        int64_t net;
        bool clockOff, device;
        int network, clock, connected;
    } cases[] = {
        {2, false, true, 1, 1, 1},
        {1, true, false, 1, 0, 0},
        {0, false, false, 0, 1, 0},
        {-1, false, true, 0, 1, 1},
    };
    for (const auto& c : cases) {
        f.netStatus = c.net;
        f.clockOff = c.clockOff;
        f.deviceConnected = c.device;
        const auto list = AppStatusManage::getStatusList(f);
        ASSERT_EQ(list.size(), 12u);
        EXPECT_EQ(list[5], (nlohmann::ordered_json{{"item", "接入网络"}, {"status", c.network},
                                                   {"timestamp", f.timestamp}}));
        EXPECT_EQ(list[6]["item"], "服务器时间验证成功");
        EXPECT_EQ(list[6]["status"], c.clock);
        EXPECT_EQ(list[11]["item"], "连接成功");
        EXPECT_EQ(list[11]["status"], c.connected);
    }
    // The remaining items are checked once, with the last case's facts still set.
    const auto list = AppStatusManage::getStatusList(f);
    EXPECT_EQ(list[0]["item"], "程序路径: /usr/bin/mivora");
    EXPECT_EQ(list[0]["status"], 1);
    EXPECT_EQ(list[1]["item"], "程序: 开机启动");
    // Boot start is a JSON bool here, unlike the number 1 of item 0, and the two do not compare
    // equal.
    EXPECT_EQ(list[1]["status"], true);
    EXPECT_EQ(list[2]["item"], "设备匹配上产品 : Pendra M1, model : 7");
    EXPECT_EQ(list[3]["item"], "DPI: 1600");
    // 87.5 prints with six decimals and a point, even under the decimal-comma locale.
    EXPECT_EQ(list[4]["item"], "电量: 87.500000");
    EXPECT_EQ(list[7]["item"], "辅助功能权限已开启");
    EXPECT_EQ(list[8]["item"], "麦克风权限已开启");
    EXPECT_EQ(list[9]["item"], "屏幕录制权限未开启");
    EXPECT_EQ(list[9]["status"], false);
    EXPECT_EQ(list[10]["item"], "语音识别权限未开启");
    std::setlocale(LC_ALL, saved.c_str());
}

}  // namespace
}  // namespace mivora::test

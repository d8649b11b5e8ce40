#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/LoginItem.h"
#include "support/TempHome.h"

namespace mivora::test {
namespace {

TEST(LoginItem, AutostartEntryFollowsTheSwitch) {
    TempHome home;
    LoginItem item(home.root() / "config" / "autostart", "/opt/my \"mivora\"/bin/mivora$1%\\x");
    EXPECT_FALSE(item.isEnabled());
    EXPECT_TRUE(item.setEnabled(false)) << "turning off what is off is fine";
    ASSERT_TRUE(item.setEnabled(true));
    EXPECT_TRUE(item.isEnabled());
    std::ifstream in(item.entryPath());
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("[Desktop Entry]\nType=Application\n"), std::string::npos);
    EXPECT_NE(
        text.str().find("\nExec=\"/opt/my \\\\\"mivora\\\\\"/bin/mivora\\\\$1%%\\\\\\\\x\"\n"),
        std::string::npos)
        << text.str();
    ASSERT_TRUE(item.setEnabled(true));
    ASSERT_TRUE(item.setEnabled(false));
    EXPECT_FALSE(std::filesystem::exists(item.entryPath()));
}

TEST(LoginItem, APathThatWouldBreakTheEntryIsRefused) {
    TempHome home;
    LoginItem item(home.root() / "autostart", "/opt/mivora\nExec=/bin/evil");
    EXPECT_FALSE(item.setEnabled(true));
    EXPECT_FALSE(item.isEnabled());
}

}  // namespace
}  // namespace mivora::test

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

TEST(LoginItem, EntriesOfOtherNamesLeaveEachOtherAlone) {
    TempHome home;
    LoginItem pages(home.root() / "autostart", "/usr/bin/mivora");
    LoginItem other = pages.withEntryName("org.example.helper_2-x");
    EXPECT_EQ(pages.entryPath().filename(), "mivora.desktop");
    EXPECT_EQ(other.entryPath().filename(), "org.example.helper_2-x.desktop");
    ASSERT_TRUE(pages.setEnabled(true));
    ASSERT_TRUE(other.setEnabled(true));
    ASSERT_TRUE(other.setEnabled(false));
    EXPECT_TRUE(pages.isEnabled());
    EXPECT_FALSE(other.isEnabled());
}

TEST(LoginItem, ANameThatIsNotAPlainFileNameIsRefused) {
    TempHome home;
    const auto folder = home.root() / "autostart" / "inner";
    std::filesystem::create_directories(folder);
    std::ofstream(home.root() / "autostart" / "victim.desktop") << "kept";
    for (const std::string& name :
         std::vector<std::string>{"", ".hidden", "../victim", "a/b", "x\nExec=y", "sp ace",
                                  std::string(201, 'a'), std::string("nul\0l", 5)}) {
        SCOPED_TRACE(name);
        LoginItem item(folder, "/usr/bin/mivora", name);
        EXPECT_FALSE(item.setEnabled(true));
        EXPECT_FALSE(item.setEnabled(false));
        EXPECT_FALSE(item.isEnabled());
    }
    EXPECT_TRUE(std::filesystem::is_empty(folder));
    EXPECT_TRUE(std::filesystem::exists(home.root() / "autostart" / "victim.desktop"));
    EXPECT_TRUE(LoginItem::isValidEntryName(std::string(200, 'a')));
}

}  // namespace
}  // namespace mivora::test

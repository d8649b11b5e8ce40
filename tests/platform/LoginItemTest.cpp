#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "platform/LoginItem.h"
#include "support/TempHome.h"
#include "support/Wait.h"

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

// A package upgrade replaces the running binary: the kernel then names the running one
// ".../mivora (deleted)". The entry must start the new binary at the same path, or the one on
// PATH when the upgrade moved it away.
TEST(LoginItem, TheEntryStartsTheBinaryThatReplacedTheRunningOne) {
    TempHome home;
    const auto bin = home.root() / "bin";
    std::filesystem::create_directories(bin);
    const auto exe = bin / "mivora";
    const struct {
        const char* name;
        bool replaced;  // false: removed and not put back
        std::string exec;
    } cases[] = {{"replaced by an upgrade", true, exe.string()},
                 {"removed", false, "mivora"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::copy_file("/bin/sleep", exe,
                                   std::filesystem::copy_options::overwrite_existing);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            execl(exe.c_str(), "mivora", "30", static_cast<char*>(nullptr));
            _exit(127);
        }
        const auto link = "/proc/" + std::to_string(child) + "/exe";
        // Wait until the child runs the copy, not the test binary it was forked from.
        test::waitUntil([&] { return std::filesystem::read_symlink(link) == exe; },
                        [] { return false; });
        std::filesystem::remove(exe);
        if (c.replaced) std::filesystem::copy_file("/bin/sleep", exe);
        EXPECT_TRUE(std::filesystem::read_symlink(link).string().ends_with(" (deleted)"));
        const std::string behind = LoginItem::executableBehind(link);
        EXPECT_EQ(behind, c.exec);
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);

        LoginItem item(home.root() / "autostart", behind);
        ASSERT_TRUE(item.setEnabled(true));
        std::ifstream in(item.entryPath());
        std::stringstream text;
        text << in.rdbuf();
        EXPECT_NE(text.str().find("\nExec=\"" + c.exec + "\"\n"), std::string::npos)
            << text.str();
        std::filesystem::remove(exe);
    }
}

}  // namespace
}  // namespace mivora::test

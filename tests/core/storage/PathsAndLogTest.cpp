#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <regex>

#include "core/Log.h"
#include "core/storage/Paths.h"
#include "core/storage/ServiceSettings.h"
#include "support/TempHome.h"

namespace mivora {
namespace {

TEST(Paths, FollowHomeAndXdgSettings) {
    test::TempHome home;
    EXPECT_EQ(Paths::documents(), home.root() / "Documents");
    EXPECT_EQ(Paths::logFolder(), home.root() / "Documents" / "Log");
    EXPECT_EQ(Paths::audioFolder(), home.root() / "Documents" / "Audio");
    EXPECT_EQ(Paths::downloadFolder(), home.root() / "Documents" / "Download");
    EXPECT_EQ(Paths::configFolder(), home.root() / ".config" / "mivora");

    std::filesystem::create_directories(home.root() / ".config");
    std::ofstream(home.root() / ".config" / "user-dirs.dirs")
        << "# comment\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n";
    EXPECT_EQ(Paths::documents(), home.root() / "Dokumente");
    EXPECT_TRUE(std::filesystem::is_directory(Paths::resources()));
}

TEST(Log, LineHasBuildTimeFunctionAndLine) {
    testing::internal::CaptureStdout();
    HXLog("value {} and {:.2f}", 7, 33.0);
    const int line = __LINE__ - 1;
    std::string out = testing::internal::GetCapturedStdout();
    std::regex shape(
        R"(^\[\w{3} [ \d]\d \d{4} \d\d:\d\d:\d\d\] (.*) \[第(\d+)行\] value 7 and 33\.00\n$)");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(out, m, shape)) << out;
    EXPECT_EQ(m[1], "mivora::{anonymous}::Log_LineHasBuildTimeFunctionAndLine_Test::TestBody");
    EXPECT_EQ(std::stoi(m[2]), line);
}

TEST(Log, FunctionNameDropsReturnTypeAndParameters) {
    EXPECT_EQ(log::functionName("void Foo::bar(int)"), "Foo::bar");
    EXPECT_EQ(log::functionName("static std::map<int, int> A::b(std::string)"), "A::b");
    EXPECT_EQ(log::functionName("bool X::operator()(int) const"), "X::operator()");
    EXPECT_EQ(log::functionName("main"), "main");
}

TEST(ServiceSettings, EmptyOrMissingValuesAreNotConfigured) {
    test::TempHome home;
    auto file = home.root() / "services.json";
    std::ofstream(file) << R"({"ocrHost": "ocr.example.invalid", "mailPassword": "", "port": 465})";
    ServiceSettings s(file);
    EXPECT_EQ(s.value("ocrHost"), "ocr.example.invalid");
    EXPECT_EQ(s.value("port"), "465");
    EXPECT_FALSE(s.lookup("mailPassword").configured());
    EXPECT_EQ(s.lookup("mailPassword").describe(), "mailPassword: not configured");
    EXPECT_FALSE(s.lookup("absent").configured());
    EXPECT_FALSE(ServiceSettings(home.root() / "nothing.json").lookup("ocrHost").configured());
}

// A description may be logged, so it never holds the value; a file others can read is reported.
TEST(ServiceSettings, DescriptionsHideValuesAndOpenFilesAreReported) {
    test::TempHome home;
    auto file = home.root() / "services.json";
    std::ofstream(file) << R"({"mailPassword": "hunter2-secret"})";
    for (const auto& [mode, warned] : {std::pair{0600, false}, {0640, true}, {0604, true}}) {
        std::filesystem::permissions(file, static_cast<std::filesystem::perms>(mode));
        testing::internal::CaptureStdout();
        ServiceSettings s(file);
        const std::string logged = testing::internal::GetCapturedStdout();
        EXPECT_EQ(logged.find("open to other users") != std::string::npos, warned)
            << std::oct << mode << ": " << logged;
        EXPECT_EQ(logged.find("hunter2"), std::string::npos) << logged;
        EXPECT_EQ(s.lookup("mailPassword").describe(), "mailPassword: set");
        EXPECT_EQ(s.value("mailPassword"), "hunter2-secret");
    }
}

}  // namespace
}  // namespace mivora

namespace mivora {
namespace {

// Runs in a child so the test runner's own streams stay untouched.
TEST(Log, RedirectSendsBothStreamsToTheEndOfTheLogFile) {
    test::TempHome home;
    const auto file = home.root() / "launch.log";
    std::ofstream(file) << "earlier\n";
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // gtest's stdout may be a terminal; a pipe stands in for the launcher's non-terminal.
        int fds[2];
        if (pipe(fds) != 0) _exit(2);
        dup2(fds[1], STDOUT_FILENO);
        bool ok = log::redirectStandardStreams(file.string());
        std::printf("to stdout\n");
        std::fprintf(stderr, "to stderr\n");
        std::fprintf(stderr, "partial line");
        _exit(ok ? 0 : 1);  // no flush at exit: the buffering must already have written
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    std::ifstream in(file);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(all, "earlier\nto stdout\nto stderr\npartial line");
}

}  // namespace
}  // namespace mivora

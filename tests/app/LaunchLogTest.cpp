#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "app/LaunchLog.h"
#include "core/HXUserInfoData.h"
#include "support/TempHome.h"

namespace mivora::test {
namespace {

std::string read(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(LaunchLog, NamesTheFileByLaunchTimeAndWritesItsFirstTextOnce) {
    TempHome home;
    HXUserInfoData session;
    std::vector<std::string> redirected;
    auto redirect = [&](const std::string& p) {
        redirected.push_back(p);
        return true;
    };
    const auto path = LaunchLog::redirectNSlogToDocumentFolder(
        home.documents(), "2024-03-05 14:07:09", session, false, redirect);
    EXPECT_EQ(path, home.documents() / "Log" / "PENDRA-2024-03-05 14:07:09.log");
    EXPECT_EQ(read(path), "macOS 日志\n\n");
    EXPECT_EQ(session.logFilepath, path.string());
    EXPECT_EQ(redirected, std::vector<std::string>{path.string()});

    // A second launch within the same second appends to the same file.
    std::ofstream(path, std::ios::app) << "first launch line\n";
    LaunchLog::redirectNSlogToDocumentFolder(home.documents(), "2024-03-05 14:07:09", session,
                                             false, redirect);
    EXPECT_EQ(read(path), "macOS 日志\n\nfirst launch line\n");
    EXPECT_EQ(redirected.size(), 2u);
}

TEST(LaunchLog, ATerminalKeepsTheStreams) {
    TempHome home;
    HXUserInfoData session;
    bool redirected = false;
    const auto path = LaunchLog::redirectNSlogToDocumentFolder(
        home.documents(), "2024-03-05 14:07:10", session, true,
        [&](const std::string&) { return redirected = true; });
    EXPECT_FALSE(redirected);
    EXPECT_EQ(read(path), "macOS 日志\n\n") << "the file is still made";
    EXPECT_EQ(session.logFilepath, path.string());
}

}  // namespace
}  // namespace mivora::test

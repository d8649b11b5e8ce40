/*
 * Checks LaunchLog::redirectNSlogToDocumentFolder, which makes Log/PENDRA-<launch time>.log under
 * the documents folder and writes the header only into a new file. It records the file's path in
 * the session and hands that path to the redirect callback unless running in a terminal. It also
 * gives every launch log owner-only permissions and, once their total passes 50 MiB, deletes the
 * oldest by the time in their names, keeping the current log whatever its size.
 */
#include <gtest/gtest.h>
#include <algorithm>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "app/LaunchLog.h"
#include "core/HXUserInfoData.h"
#include "support/TempHome.h"

namespace mivora::test {
namespace {

// Reads the whole file as raw bytes, so the header's non-ASCII text compares byte for byte.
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
    // The header is not written again and the earlier line is kept, while the redirect still runs
    // on every call.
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

mode_t modeOf(const std::filesystem::path& p) {
    struct stat st {};
    // Keeps the permission bits together with setuid, setgid and sticky. It returns 0 when the
    // file cannot be stat'd, so a deleted file never matches 0600.
    return ::stat(p.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// Logs hold dictated text: the new one and every older one are the user's alone, and the oldest
// launch logs make room once all of them pass 50 MiB, the current one never.
TEST(LaunchLog, FilesArePrivateAndTheOldestGoPastTheLimit) {
    namespace fs = std::filesystem;
    constexpr uint64_t MiB = 1 << 20;
    // Second case: three 20 MiB logs make 60 MiB, so the oldest goes and 40 MiB stays; they are
    // made out of order to show that the time in the name decides. Third case: the two 1-byte logs
    // alone are far under the limit, so the current 60 MiB log must count toward the total.
    const struct {
        const char* what;
        std::vector<std::pair<std::string, uint64_t>> before;  // launch time, size
        uint64_t currentSize;
        std::vector<std::string> kept;
    } cases[] = {
        {"under the limit", {{"2024-01-01 10:00:00", 20 * MiB}, {"2024-01-02 10:00:00", 20 * MiB}},
         0, {"2024-01-01 10:00:00", "2024-01-02 10:00:00"}},
        {"the oldest go first",
         {{"2024-01-03 10:00:00", 20 * MiB}, {"2024-01-01 10:00:00", 20 * MiB},
          {"2024-01-02 10:00:00", 20 * MiB}},
         0, {"2024-01-02 10:00:00", "2024-01-03 10:00:00"}},
        {"a huge current log stays alone",
         {{"2024-01-01 10:00:00", 1}, {"2024-01-02 10:00:00", 1}}, 60 * MiB, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempHome home;
        const fs::path folder = home.documents() / "Log";
        fs::create_directories(folder);
        // Each older log starts at 0644 to show that the call tightens existing files, not only
        // the new one.
        auto make = [&](const std::string& time, uint64_t size) {
            const fs::path file = folder / ("PENDRA-" + time + ".log");
            std::ofstream(file) << "x";
            fs::resize_file(file, size);  // sparse: no disk space taken
            ::chmod(file.c_str(), 0644);
        };
        for (const auto& [time, size] : c.before) make(time, size);
        const std::string now = "2024-02-01 10:00:00";
        if (c.currentSize) make(now, c.currentSize);
        // A file without the prefix is neither counted, tightened nor deleted.
        std::ofstream(folder / "notes.txt") << "not a log";

        HXUserInfoData session;
        const auto path = LaunchLog::redirectNSlogToDocumentFolder(
            home.documents(), now, session, false, [](const std::string&) { return true; });
        std::vector<std::string> kept;
        for (const auto& entry : fs::directory_iterator(folder)) {
            const std::string name = entry.path().filename().string();
            if (entry.path() == path || !name.starts_with("PENDRA-")) continue;
            EXPECT_EQ(modeOf(entry.path()), 0600u) << name;
            // Strips the 7-character "PENDRA-" and the 4-character ".log", so a 30-character name
            // leaves its 19-character time.
            kept.push_back(name.substr(7, name.size() - 11));
        }
        std::sort(kept.begin(), kept.end());
        EXPECT_EQ(kept, c.kept);
        ASSERT_TRUE(fs::exists(path));
        EXPECT_EQ(modeOf(path), 0600u);
        EXPECT_TRUE(fs::exists(folder / "notes.txt"));
    }
}

}  // namespace
}  // namespace mivora::test

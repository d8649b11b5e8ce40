/*
 * Checks how Paths derives the application's folders from HOME and the XDG settings, moves its
 * files out of the user's Documents once and keeps the data folder private. It also checks the
 * log's line form, time text, replaceable clock, behaviour under many threads, function-name
 * trimming and redirection of the standard streams in a child process. Finally it checks how
 * ServiceSettings reads a JSON file of service values without showing them. TempHome gives each
 * test a fresh home, and tests that change TZ, the locale, the umask or the log clock put them
 * back before ending.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "core/Log.h"
#include "core/storage/Paths.h"
#include "core/storage/ServiceSettings.h"
#include "support/TempHome.h"

namespace mivora {
namespace {

TEST(Paths, FollowHomeAndXdgSettings) {
    test::TempHome home;
    // With TempHome active, the data, cache and config folders all resolve under the temporary
    // root.
    const auto data = home.root() / ".local" / "share" / "mivora";
    EXPECT_EQ(Paths::documents(), data);
    EXPECT_EQ(Paths::logFolder(), data / "Log");
    EXPECT_EQ(Paths::audioFolder(), data / "Audio");
    EXPECT_EQ(Paths::downloadFolder(), data / "Download");
    EXPECT_EQ(Paths::crashFolder(), data / "Crash");
    EXPECT_EQ(Paths::dataBaseFile(), data / "GDMSqliteDataBase.sqlite");
    EXPECT_EQ(Paths::webKitDataFolder(), data / "WebKit");
    EXPECT_EQ(Paths::webKitCacheFolder(), home.root() / ".cache" / "mivora" / "WebKit");
    EXPECT_EQ(Paths::configFolder(), home.root() / ".config" / "mivora");
    EXPECT_EQ(Paths::oldDocuments(), home.root() / "Documents");

    // The user's own Documents folder, wherever it is, is not the application's.
    std::filesystem::create_directories(home.root() / ".config");
    // The user-dirs entry moves the user's Documents; oldDocuments follows it with $HOME expanded,
    // while documents() stays the data folder.
    std::ofstream(home.root() / ".config" / "user-dirs.dirs")
        << "# comment\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n";
    EXPECT_EQ(Paths::oldDocuments(), home.root() / "Dokumente");
    EXPECT_EQ(Paths::documents(), data);

    // Without the XDG variables (or with relative ones) the folders lie below HOME.
    ::setenv("XDG_DATA_HOME", "relative/share", 1);
    ::unsetenv("XDG_CACHE_HOME");
    EXPECT_EQ(Paths::documents(), data);
    EXPECT_EQ(Paths::webKitCacheFolder(), home.root() / ".cache" / "mivora" / "WebKit");
    // The resources folder is found and is a directory even with these variables changed.
    EXPECT_TRUE(std::filesystem::is_directory(Paths::resources()));
}

// Includes the setuid, setgid and sticky bits; 0 when stat fails, so a missing folder never
// matches 0700.
mode_t modeOf(const std::filesystem::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

TEST(Paths, DocumentsIsMadePrivateToTheUser) {
    test::TempHome home;
    // Under umask 022 a new folder gets 0755; making the log folder creates documents as its
    // parent, which must still come out 0700.
    const mode_t saved = ::umask(022);
    ASSERT_TRUE(Paths::ensureFolder(Paths::logFolder()));
    EXPECT_EQ(modeOf(Paths::documents()), 0700u);
    EXPECT_TRUE(std::filesystem::is_directory(Paths::logFolder()));

    // A folder an earlier run left open is narrowed.
    ::chmod(Paths::documents().c_str(), 0755);
    ASSERT_TRUE(Paths::ensureDocuments());
    EXPECT_EQ(modeOf(Paths::documents()), 0700u);
    // Folders elsewhere keep the usual mode.
    ASSERT_TRUE(Paths::ensureFolder(home.root() / "elsewhere"));
    // A folder outside the data tree gets the umask's usual 0755.
    EXPECT_EQ(modeOf(home.root() / "elsewhere"), 0755u);
    ::umask(saved);
}

TEST(Paths, FirstStartMovesTheApplicationsFilesOutOfTheUsersDocuments) {
    test::TempHome home;
    namespace fs = std::filesystem;
    const fs::path old = home.userDocuments();
    // "Taxes" and notes.txt are the user's own and must stay behind.
    for (const char* folder : {"Log", "Audio", "Crash", "Download/22", "Taxes"})
        fs::create_directories(old / folder);
    std::ofstream(old / "Audio" / "a.wav") << "RIFF";
    std::ofstream(old / "Download" / "22" / "device.json") << "{}";
    std::ofstream(old / "GDMSqliteDataBase.sqlite") << "db";
    std::ofstream(old / "notes.txt") << "the user's";
    // WebKit may have made the data folder before.
    fs::create_directories(Paths::documents() / "localstorage");

    // Returns true when it moved files; an existing data folder with other content does not stop
    // the move.
    EXPECT_TRUE(Paths::moveFromOldDocuments());
    const fs::path data = Paths::documents();
    EXPECT_EQ(modeOf(data), 0700u);
    EXPECT_TRUE(fs::is_directory(data / "Log"));
    EXPECT_TRUE(fs::is_directory(data / "Crash"));
    EXPECT_TRUE(fs::exists(data / "Audio" / "a.wav"));
    EXPECT_TRUE(fs::exists(data / "Download" / "22" / "device.json"));
    EXPECT_TRUE(fs::exists(data / "GDMSqliteDataBase.sqlite"));
    for (const char* gone : {"Log", "Audio", "Crash", "Download", "GDMSqliteDataBase.sqlite"})
        EXPECT_FALSE(fs::exists(old / gone)) << gone;
    EXPECT_TRUE(fs::exists(old / "notes.txt"));
    EXPECT_TRUE(fs::is_directory(old / "Taxes"));

    // Once only: a later folder of that name in the user's Documents stays where it is.
    fs::create_directories(old / "Audio");
    // A second call returns false and leaves the new Audio folder in place.
    EXPECT_FALSE(Paths::moveFromOldDocuments());
    EXPECT_TRUE(fs::is_directory(old / "Audio"));
}

// The seconds since 1970 of a logged line's time text, read as local time; -1 when the text does
// not have the form.
std::time_t parseLineTime(const std::string& text) {
    // Month index is the name's position divided by three: "Mar" is found at 6, giving tm_mon 2; a
    // match not at a multiple of 3, such as "anF" at 1, is rejected.
    static const std::string months = "JanFebMarAprMayJunJulAugSepOctNovDec";
    std::smatch m;
    // The day field allows a leading space, matching the padded form of one-digit days.
    static const std::regex shape(R"(^(\w{3}) ([ \d]\d) (\d{4}) (\d\d):(\d\d):(\d\d)$)");
    if (!std::regex_match(text, m, shape)) return -1;
    const size_t month = months.find(m[1].str());
    if (month == std::string::npos || month % 3 != 0) return -1;
    std::tm t{};
    t.tm_mon = static_cast<int>(month / 3);
    t.tm_mday = std::stoi(m[2].str());
    t.tm_year = std::stoi(m[3].str()) - 1900;
    t.tm_hour = std::stoi(m[4].str());
    t.tm_min = std::stoi(m[5].str());
    t.tm_sec = std::stoi(m[6].str());
    // -1 lets mktime decide whether daylight saving applies in the local zone.
    t.tm_isdst = -1;
    return std::mktime(&t);
}

// Groups are the time text, the function name, the source line number inside its marker, and the
// message.
const std::regex kLine(R"(^\[([^\]]+)\] (.*) \[第(\d+)行\] (.*)$)");

TEST(Log, LineHasTheTimeOfLoggingFunctionAndLine) {
    const std::time_t before = std::time(nullptr);
    testing::internal::CaptureStdout();
    HXLog("value {} and {:.2f}", 7, 33.0);
    // Must stay right below the HXLog call, since it names that call's line.
    const int line = __LINE__ - 1;
    std::string out = testing::internal::GetCapturedStdout();
    const std::time_t after = std::time(nullptr);
    // The trailing newline is removed so the whole line can be matched against kLine.
    ASSERT_TRUE(out.ends_with("\n")) << out;
    out.pop_back();
    std::smatch m;
    ASSERT_TRUE(std::regex_match(out, m, kLine)) << out;
    const std::time_t logged = parseLineTime(m[1]);
    EXPECT_GE(logged, before) << out;
    EXPECT_LE(logged, after) << out;
    // The anonymous namespace appears in its braced form.
    EXPECT_EQ(m[2], "mivora::{anonymous}::Log_LineHasTheTimeOfLoggingFunctionAndLine_Test::TestBody");
    EXPECT_EQ(std::stoi(m[3]), line);
    EXPECT_EQ(m[4], "value 7 and 33.00");
}

// Sets TZ and the locale for one test and puts both back.
struct TimeZoneAndLocale {
    std::optional<std::string> savedTz;
    std::string savedLocale;
    // tzset after setenv makes later local-time conversions use the new TZ; localeSet records
    // whether the locale exists here.
    TimeZoneAndLocale(const char* tz, const char* locale) {
        if (const char* old = std::getenv("TZ")) savedTz = old;
        savedLocale = std::setlocale(LC_ALL, nullptr);
        ::setenv("TZ", tz, 1);
        ::tzset();
        localeSet = std::setlocale(LC_ALL, locale) != nullptr;
    }
    // Restores in reverse; nested instances, as in the next test, unwind innermost first, back to
    // the original settings.
    ~TimeZoneAndLocale() {
        if (savedTz)
            ::setenv("TZ", savedTz->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
        std::setlocale(LC_ALL, savedLocale.c_str());
    }
    bool localeSet = false;
};

TEST(Log, TimeTextHasTheCompilersDateFormInEnglishWhateverTheLocale) {
    // A German locale names December "Dez" and writes the day zero-padded with %d.
    TimeZoneAndLocale zone("UTC0", "de_DE.UTF-8");
    if (!zone.localeSet) GTEST_LOG_(INFO) << "no German locale here: checked in the C locale";
    // Each instant is in seconds since 1970 with its expected UTC text; the list covers the epoch,
    // one-digit and two-digit days and a leap day.
    const std::pair<std::time_t, const char*> cases[] = {
        {0, "Jan  1 1970 00:00:00"},
        {1796504647, "Dec  5 2026 21:04:07"},  // one-digit day: padded with a space
        {1799571600, "Jan 10 2027 09:00:00"},
        {951782400, "Feb 29 2000 00:00:00"},
    };
    for (const auto& [t, text] : cases) EXPECT_EQ(log::timeText(t), text) << t;
    // In POSIX TZ syntax "UTC-9" is nine hours ahead, so the same instant passes midnight into the
    // next day.
    TimeZoneAndLocale east("UTC-9", "C");  // nine hours ahead of UTC
    EXPECT_EQ(log::timeText(1796504647), "Dec  6 2026 06:04:07");
}

// Global because the clock handed to setClock is a lambda without captures.
std::time_t scriptedNow = 0;

TEST(Log, EachLineCarriesTheSecondItWasLoggedIn) {
    TimeZoneAndLocale zone("UTC0", "C");
    // Reset to nullptr below, so later tests log with the real time.
    log::setClock([] { return scriptedNow; });
    // The same second twice, the next one, and the clock set back: each line its own time.
    const std::time_t seconds[] = {1796504647, 1796504647, 1796504648, 1796504600};
    testing::internal::CaptureStdout();
    for (std::time_t t : seconds) {
        scriptedNow = t;
        HXLog("at {}", t);
    }
    const std::string out = testing::internal::GetCapturedStdout();
    log::setClock(nullptr);
    std::istringstream lines(out);
    std::string text;
    for (std::time_t t : seconds) {
        ASSERT_TRUE(std::getline(lines, text));
        std::smatch m;
        ASSERT_TRUE(std::regex_match(text, m, kLine)) << text;
        // Each line shows its own scripted second even when the clock goes back, so the time is
        // read when the line is logged.
        EXPECT_EQ(m[1], log::timeText(t));
        EXPECT_EQ(m[4], "at " + std::to_string(t));
    }
    EXPECT_EQ(log::timeText(1796504648), "Dec  5 2026 21:04:08");
}

// Lines come from audio and worker threads: none is torn, and each has a well-formed time.
TEST(Log, LinesFromManyThreadsStayWhole) {
    // Six threads of 300 lines each give 1800 lines in all.
    constexpr int kThreads = 6;
    constexpr int kLines = 300;
    const std::time_t before = std::time(nullptr);
    testing::internal::CaptureStdout();
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([i] {
            for (int n = 0; n < kLines; ++n) HXLog("thread {} line {}", i, n);
        });
    for (auto& t : threads) t.join();
    const std::string out = testing::internal::GetCapturedStdout();
    const std::time_t after = std::time(nullptr);
    std::istringstream lines(out);
    std::string text;
    // next holds each thread's expected line number, so within one thread lines must come in order
    // with none lost or repeated.
    std::vector<int> next(kThreads, 0);
    std::time_t last = 0;
    int count = 0;
    while (std::getline(lines, text)) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(text, m, kLine)) << text;
        const std::time_t t = parseLineTime(m[1]);
        ASSERT_GE(t, before) << text;
        ASSERT_LE(t, after) << text;
        // Times must never decrease over the whole output, across all threads.
        ASSERT_GE(t, last) << "lines in time order: " << text;
        last = t;
        int thread = -1, n = -1;
        ASSERT_EQ(std::sscanf(m[4].str().c_str(), "thread %d line %d", &thread, &n), 2) << text;
        // at() throws for a thread index outside 0 to 5, so a garbled number fails the test.
        ASSERT_EQ(n, next.at(thread)++) << text;
        ++count;
    }
    EXPECT_EQ(count, kThreads * kLines);
}

TEST(Log, FunctionNameDropsReturnTypeAndParameters) {
    EXPECT_EQ(log::functionName("void Foo::bar(int)"), "Foo::bar");
    EXPECT_EQ(log::functionName("static std::map<int, int> A::b(std::string)"), "A::b");
    EXPECT_EQ(log::functionName("bool X::operator()(int) const"), "X::operator()");
    EXPECT_EQ(log::functionName("main"), "main");
    // Both the "(anonymous namespace)" form and the braced form come out braced.
    EXPECT_EQ(log::functionName("void mivora::(anonymous namespace)::A::b(int)"),
              "mivora::{anonymous}::A::b");
    EXPECT_EQ(log::functionName("void mivora::{anonymous}::A::b(int)"),
              "mivora::{anonymous}::A::b");
}

// A number comes back as its text "465"; an empty string, a missing key and a missing file all
// count as not configured.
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
    // Owner-only 0600 gives no warning; a group or other read bit does.
    for (const auto& [mode, warned] : {std::pair{0600, false}, {0640, true}, {0604, true}}) {
        std::filesystem::permissions(file, static_cast<std::filesystem::perms>(mode));
        testing::internal::CaptureStdout();
        ServiceSettings s(file);
        const std::string logged = testing::internal::GetCapturedStdout();
        EXPECT_EQ(logged.find("open to other users") != std::string::npos, warned)
            << std::oct << mode << ": " << logged;
        // Neither the log nor describe() ever contains the value, while value() still returns it.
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
    // Only the child changes its streams; the parent waits and then reads the file.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // gtest's stdout may be a terminal; a pipe stands in for the launcher's non-terminal.
        int fds[2];
        if (pipe(fds) != 0) _exit(2);
        // The write end of the pipe replaces stdout, so it is not a terminal.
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
    // Both streams land after the existing "earlier" line in write order, and the unfinished
    // stderr line is present too.
    EXPECT_EQ(all, "earlier\nto stdout\nto stderr\npartial line");
}

}  // namespace
}  // namespace mivora

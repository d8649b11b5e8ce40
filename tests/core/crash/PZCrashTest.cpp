/*
 * Tests the crash reporter by running each crash in a forked child, so a fatal signal or uncaught
 * exception ends only the child. The parent then reads the child's wait status, the text it wrote
 * to a pipe and the report left in the test home's Documents/Crash folder. A report name is a kind
 * such as Crash(Signal), a local timestamp and ".log", and the timestamp must fall between clock
 * readings taken around the child. Other tests check that a previously installed signal or
 * terminate handler still runs after the report, that SIGPIPE is survived, and that reports made
 * in the same second keep distinct names. The time formatter and the type-name reader are checked
 * against the C library and the C++ ABI demangler.
 */
#include <cxxabi.h>
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/crash/PZCrash.h"
#include "core/crash/PZCrashFileTool.h"
#include "core/crash/PZCrashSignalExceptionHandler.h"
#include "core/crash/PZCrashUncaughtExceptionHandler.h"
#include "support/TempHome.h"

namespace mivora {
namespace {

namespace fs = std::filesystem;

// Write end of the pipe from a crashing child to the test.
int gPipe = -1;
// The child's crash folder, for the stand-in previous handlers.
char gCrashFolder[4096];

// Holds the raw waitpid status and everything the child wrote to the pipe.
struct Child {
    int status = 0;
    std::string said;  // what the child wrote to gPipe
};

// Runs body in a forked child (which must end the process itself or return to _exit(0)).
Child runChild(const std::function<void()>& body) {
    // Expectations that fail inside a forked child never reach the parent's results, so the child
    // reports through this pipe and its exit status instead.
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        gPipe = fds[1];
        // If body returns, the child ends with _exit(0), which skips atexit handlers and the stdio
        // buffers copied from the parent.
        body();
        ::_exit(0);
    }
    ::close(fds[1]);
    Child child;
    char buffer[256];
    ssize_t n;
    // End of file arrives only once every write end is closed: the parent closes its own, and the
    // child's closes when the child ends. Reads interrupted by a signal are retried.
    while ((n = ::read(fds[0], buffer, sizeof(buffer))) > 0 || (n < 0 && errno == EINTR)) {
        if (n > 0) child.said.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    // Reaping the child after the pipe drains leaves the signal or exit code in status.
    EXPECT_EQ(::waitpid(pid, &child.status, 0), pid);
    return child;
}

void say(const char* text) {
    // write is used because say also runs inside signal and terminate handlers. A lost write shows
    // up as a mismatch in child.said.
    ssize_t ignored = ::write(gPipe, text, std::strlen(text));
    (void)ignored;
}

// Counts the entries whose names begin with prefix; a folder that cannot be opened counts 0.
int countReports(const char* folder, const char* prefix) {
    int count = 0;
    if (DIR* dir = ::opendir(folder)) {
        while (dirent* entry = ::readdir(dir)) {
            if (std::strncmp(entry->d_name, prefix, std::strlen(prefix)) == 0) ++count;
        }
        ::closedir(dir);
    }
    return count;
}

// The error_code overload turns a missing folder into an empty list, which the "no report" checks
// rely on.
std::vector<std::string> filesIn(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        names.push_back(entry.path().filename().string());
    }
    return names;
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The format matches report timestamps and is fixed-width and zero-padded, so plain string <=
// compares times correctly.
std::string localNow() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    std::tm tm{};
    ::localtime_r(&now.tv_sec, &tm);
    char text[32];
    std::strftime(text, sizeof(text), "%Y-%m-%d %H:%M:%S", &tm);
    return text;
}

// The one report in the crash folder: checks its name's shape and time, answers its text.
std::string onlyReport(const fs::path& folder, const std::string& kind, const std::string& before,
                       const std::string& after) {
    const std::vector<std::string> names = filesIn(folder);
    EXPECT_EQ(names.size(), 1u) << testing::PrintToString(names);
    if (names.size() != 1) return {};
    std::smatch m;
    // Brackets in kind are escaped so they match literally ("Crash(Signal)" becomes
    // "Crash\(Signal\)"), and the timestamp is captured as group 1.
    const std::regex shape("^" + std::regex_replace(kind, std::regex(R"([()])"), R"(\$&)") +
                           R"( (\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)\.log$)");
    EXPECT_TRUE(std::regex_match(names[0], m, shape)) << names[0];
    // m holds two elements only when the match succeeded; a failed match has already been
    // reported.
    if (m.size() == 2) {
        // The checks have one-second resolution, because all three strings are formatted to the
        // second.
        EXPECT_LE(before, m[1].str());
        EXPECT_GE(after, m[1].str());
    }
    return readFile(folder / names[0]);
}

// True when a function is installed for signal (for example by a sanitizer runtime), as opposed to
// the default or ignore action.
bool hasHandlerFunction(int signal) {
    struct sigaction current {};
    ::sigaction(signal, nullptr, &current);
    if (current.sa_flags & SA_SIGINFO) return current.sa_sigaction != nullptr;
    return current.sa_handler != SIG_DFL && current.sa_handler != SIG_IGN;
}

// The tests expect a crashing process to end with SIGKILL specifically, not with the signal it
// raised.
bool killed(int status) {
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

TEST(PZCrash, FatalSignalWritesOneReportIntoDocumentsCrashAndEnds) {
    const struct {
        int signal;
        const char* name;
    } cases[] = {{SIGABRT, "SIGABRT"}, {SIGSEGV, "SIGSEGV"}, {SIGBUS, "SIGBUS"}, {SIGFPE, "SIGFPE"},
                 {SIGILL, "SIGILL"},   {SIGTRAP, "SIGTRAP"}, {SIGSYS, "SIGSYS"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh home, so onlyReport finds exactly one file.
        test::TempHome home;
        const fs::path elsewhere = home.root() / "elsewhere";
        fs::create_directories(elsewhere);
        // Under a sanitizer its own handler is the previous one and may end the process itself,
        // after printing a report of its own that would only be noise here.
        const bool sanitizerHandles = hasHandlerFunction(c.signal);
        const std::string before = localNow();
        const Child child = runChild([&] {
            if (sanitizerHandles) {
                const int null = ::open("/dev/null", O_WRONLY);
                ::dup2(null, STDERR_FILENO);
            }
            PZCrash::registerHandler();
            // The folder was fixed at registration, whatever the current directory is later.
            if (::chdir(elsewhere.c_str()) != 0) ::_exit(3);
            // SIGABRT goes through std::abort so that path is covered; the other signals are
            // raised directly.
            if (c.signal == SIGABRT) std::abort();
            ::raise(c.signal);
        });
        const std::string after = localNow();

        if (sanitizerHandles)
            EXPECT_TRUE(killed(child.status) || WIFEXITED(child.status));
        else
            EXPECT_TRUE(killed(child.status)) << child.status;
        // A zero status would mean the child exited normally, so the crash was swallowed.
        EXPECT_NE(child.status, 0);

        const std::string text =
            onlyReport(home.documents() / "Crash", "Crash(Signal)", before, after);
        // The report opens with the signal name and a call-stack header, then gives thread info; a
        // crash on the main thread ends with ", main thread}".
        EXPECT_TRUE(text.starts_with(std::string("Signal Exception:\nSignal ") + c.name +
                                     " was raised.\nCall Stack:\n"))
            << text;
        EXPECT_NE(text.find("\nthreadInfo:\n{tid = "), std::string::npos) << text;
        EXPECT_TRUE(text.ends_with(", main thread}")) << text;
        // Nothing is created under the directory the child changed to.
        EXPECT_FALSE(fs::exists(elsewhere / "Crash"));
    }
}

// Being volatile, the flag cannot be assumed constant, so the compiler cannot prove the recursion
// endless and rewrite or drop it.
volatile bool gDeeper = true;

// Recurses until the stack runs out; the array keeps each call a real frame.
int recurse(int depth) {
    volatile char frame[512];
    frame[0] = static_cast<char>(depth);
    // frame[0] is added after the recursive call returns, so the call is not a tail call and every
    // level keeps its frame.
    return gDeeper ? recurse(depth + 1) + frame[0] : 0;
}

TEST(PZCrash, StackOverflowOnTheMainOrAWorkerThreadLeavesAReport) {
    for (const bool onWorker : {false, true}) {
        SCOPED_TRACE(onWorker ? "worker thread" : "main thread");
        test::TempHome home;
        const bool sanitizerHandles = hasHandlerFunction(SIGSEGV);
        const std::string before = localNow();
        const Child child = runChild([&] {
            if (sanitizerHandles) {
                const int null = ::open("/dev/null", O_WRONLY);
                ::dup2(null, STDERR_FILENO);
            }
            PZCrash::registerHandler();
            if (onWorker) {
                std::thread worker([] {
                    // Alternate signal stacks are per thread: without one, the overflow handler on
                    // the worker would have no stack to run on.
                    PZCrashSignalExceptionHandler::installAlternateStack();
                    recurse(0);
                });
                worker.join();
            } else {
                recurse(0);
            }
        });
        // Any signal or exit is accepted here, as long as the status is non-zero and a report
        // exists.
        EXPECT_TRUE(WIFSIGNALED(child.status) || WIFEXITED(child.status));
        EXPECT_NE(child.status, 0);
        const std::string text =
            onlyReport(home.documents() / "Crash", "Crash(Signal)", before, localNow());
        EXPECT_TRUE(text.starts_with("Signal Exception:\nSignal SIGSEGV was raised.\n")) << text;
        // Only the overflow on the main thread may be labelled main thread.
        EXPECT_EQ(text.ends_with(", main thread}"), !onWorker) << text;
    }
}

TEST(PZCrash, SignalWithDefaultOrIgnoredPreviousActionStillEnds) {
    // The action saved before registration is the default or ignore. In both cases the process
    // must still end, so "survived" is never written.
    for (auto previous : {SIG_DFL, SIG_IGN}) {
        test::TempHome home;
        const Child child = runChild([&] {
            ::signal(SIGILL, previous);
            PZCrash::registerHandler();
            ::raise(SIGILL);
            say("survived");
        });
        EXPECT_TRUE(killed(child.status)) << child.status;
        EXPECT_EQ(child.said, "");
        EXPECT_EQ(countReports((home.documents() / "Crash").c_str(), "Crash(Signal) "), 1);
    }
}

// Installed before registration. It writes "D" if the disposition is already back to default when
// it runs, and "1" if the report already exists. "D1" therefore shows the order: report, reset,
// then this handler.
void previousWithInfo(int signal, siginfo_t*, void*) {
    struct sigaction now {};
    ::sigaction(signal, nullptr, &now);
    say(now.sa_handler == SIG_DFL ? "D" : "X");
    say(countReports(gCrashFolder, "Crash(Signal) ") == 1 ? "1" : "0");
}

// Covers a previous handler installed without SA_SIGINFO.
void previousPlain(int signal) {
    previousWithInfo(signal, nullptr, nullptr);
}

TEST(PZCrash, PreviousSignalHandlerRunsAfterTheReportAndTheReset) {
    for (bool withInfo : {true, false}) {
        SCOPED_TRACE(withInfo);
        test::TempHome home;
        const std::string folder = (home.documents() / "Crash").string();
        const Child child = runChild([&] {
            // Signal handlers cannot capture, so the folder reaches them through the global
            // buffer; snprintf cuts paths longer than 4095 characters.
            std::snprintf(gCrashFolder, sizeof(gCrashFolder), "%s", folder.c_str());
            struct sigaction action {};
            sigemptyset(&action.sa_mask);
            if (withInfo) {
                action.sa_sigaction = &previousWithInfo;
                action.sa_flags = SA_SIGINFO;
            } else {
                action.sa_handler = &previousPlain;
            }
            ::sigaction(SIGTRAP, &action, nullptr);
            PZCrash::registerHandler();
            // If the second call recorded the reporter itself as predecessor, the test's handler
            // would never run and child.said would be empty.
            PZCrash::registerHandler();  // a second registration keeps the true predecessor
            ::raise(SIGTRAP);
        });
        // Even after the previous handler returns, the process still ends with SIGKILL.
        EXPECT_TRUE(killed(child.status)) << child.status;
        EXPECT_EQ(child.said, "D1");
        EXPECT_EQ(countReports(folder.c_str(), "Crash(Signal) "), 1);
    }
}

TEST(PZCrash, BrokenPipeDoesNotEndTheProcess) {
    test::TempHome home;
    const Child child = runChild([] {
        PZCrash::registerHandler();
        ::raise(SIGPIPE);
        int fds[2];
        if (::pipe(fds) != 0) return;
        ::close(fds[0]);
        const bool refused = ::write(fds[1], "x", 1) < 0 && errno == EPIPE;
        say(refused ? "alive, EPIPE" : "alive");
    });
    EXPECT_TRUE(WIFEXITED(child.status) && WEXITSTATUS(child.status) == 0) << child.status;
    EXPECT_EQ(child.said, "alive, EPIPE");
    // SIGPIPE leaves no report.
    EXPECT_TRUE(filesIn(home.documents() / "Crash").empty());
}

struct Oops {};

template <class E>
[[gnu::noinline]] void throwIt(const E& e) {
    throw e;
}

template <class E>
void escape(const E& e) noexcept {
    throwIt(e);
}

TEST(PZCrash, UncaughtExceptionWritesOneReportAndEnds) {
    // After "name:" comes the demangled type, and after "reason:" the what() text; the reason is
    // empty for a type that is not a std::exception.
    const std::string head = "========uncaughtException异常错误报告========\nname:";
    const struct {
        std::function<void()> raise;
        std::string expected;
    } cases[] = {
        {[] { escape(std::runtime_error("boom")); },
         head + "std::runtime_error\nreason:\nboom\ncallStackSymbols:\n"},
        {[] { escape(Oops{}); },
         head + "mivora::(anonymous namespace)::Oops\nreason:\n\ncallStackSymbols:\n"},
    };
    for (const auto& c : cases) {
        test::TempHome home;
        const std::string before = localNow();
        const Child child = runChild([&] {
            PZCrash::registerHandler();
            c.raise();
        });
        const std::string after = localNow();
        EXPECT_TRUE(killed(child.status)) << child.status;
        const std::string text =
            onlyReport(home.documents() / "Crash", "Crash(Uncaught)", before, after);
        EXPECT_TRUE(text.starts_with(c.expected)) << text;
        // A call stack must follow the header, and the report does not end with a newline.
        EXPECT_GT(text.size(), c.expected.size()) << "no call stack";
        EXPECT_FALSE(text.ends_with("\n"));
    }
}

// Installed as the terminate handler before registration. "E" checks that the exception is still
// current when it runs, and "1" that the report was written first.
void previousTerminate() {
    say("T");
    say(std::current_exception() ? "E" : "-");
    say(countReports(gCrashFolder, "Crash(Uncaught) ") == 1 ? "1" : "0");
}

TEST(PZCrash, PreviousTerminateHandlerRunsAfterTheReport) {
    test::TempHome home;
    const std::string folder = (home.documents() / "Crash").string();
    const Child child = runChild([&] {
        std::snprintf(gCrashFolder, sizeof(gCrashFolder), "%s", folder.c_str());
        std::set_terminate(&previousTerminate);
        PZCrash::registerHandler();
        PZCrash::registerHandler();
        escape(std::logic_error("bad"));
    });
    EXPECT_TRUE(killed(child.status)) << child.status;
    // Even after two registrations, the test's handler runs exactly once.
    EXPECT_EQ(child.said, "TE1");
    EXPECT_EQ(filesIn(folder).size(), 1u);
}

TEST(PZCrashFileTool, SaveCrashLogWritesWholeNamedFiles) {
    test::TempHome home;
    const fs::path folder = home.documents() / "Crash";
    // An absent or empty text writes no file, but crashDirectory still resolves to
    // Documents/Crash.
    PZCrashFileTool::saveCrashLog(std::nullopt, "Crash(Signal)");
    PZCrashFileTool::saveCrashLog("", "Crash(Signal)");
    EXPECT_EQ(PZCrash::crashDirectory(), folder);
    EXPECT_TRUE(filesIn(folder).empty());

    const std::string before = localNow();
    PZCrashFileTool::saveCrashLog("第一行\nline two", "Crash(Uncaught)");
    const std::string after = localNow();
    EXPECT_EQ(onlyReport(folder, "Crash(Uncaught)", before, after), "第一行\nline two");

    // An absent or empty kind falls back to the plain "Crash" prefix.
    for (const std::optional<std::string>& kind :
         {std::optional<std::string>(), std::optional<std::string>("")}) {
        fs::remove_all(folder);
        PZCrashFileTool::saveCrashLog("text", kind);
        EXPECT_EQ(onlyReport(folder, "Crash", before, localNow()), "text");
    }
}

// Threads crashing within one second each leave their own report; so do saved logs.
TEST(PZCrashFileTool, ReportsOfTheSameSecondKeepTheirOwnNames) {
    test::TempHome home;
    const fs::path folder = home.documents() / "Crash";
    PZCrashFileTool::prepareForCrash();
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([i] {
            PZCrashFileTool::Report report("Crash(Signal)");
            report.append(std::to_string(i).c_str());
            report.commit();
        });
    for (auto& t : threads) t.join();
    for (int i = 4; i < 7; ++i) PZCrashFileTool::saveCrashLog(std::to_string(i), "Crash(Signal)");

    std::vector<std::string> texts;
    // Names may end in " (n)", which keeps reports made in the same second apart. All seven texts
    // being present shows that none overwrote another.
    const std::regex shape(R"(^Crash\(Signal\) \d{4}-\d\d-\d\d \d\d:\d\d:\d\d( \(\d\))?\.log$)");
    for (const auto& name : filesIn(folder)) {
        EXPECT_TRUE(std::regex_match(name, shape)) << name;
        texts.push_back(readFile(folder / name));
    }
    std::sort(texts.begin(), texts.end());
    EXPECT_EQ(texts, (std::vector<std::string>{"0", "1", "2", "3", "4", "5", "6"}));
}

TEST(PZCrashFileTool, FormatTimeMatchesTheCalendar) {
    // formatTime must equal gmtime of when + offset. The offsets include a half-hour zone, and
    // each start is stepped 40 times by 12345677 seconds.
    for (long offset : {0L, 8L * 3600, -5L * 3600 - 1800, 14L * 3600}) {
        for (long long t :
             {0LL, -1LL, 951782400LL, 951868799LL, 4107542399LL, 4107542400LL, 1709251199LL}) {
            for (long long step = 0; step < 40; ++step) {
                const long long when = t + step * 12345677LL;
                const std::time_t shifted = static_cast<std::time_t>(when + offset);
                std::tm tm{};
                ::gmtime_r(&shifted, &tm);
                char expected[32];
                std::strftime(expected, sizeof(expected), "%Y-%m-%d %H:%M:%S", &tm);
                // 20 bytes holds the 19 characters of "YYYY-MM-DD HH:MM:SS" plus the terminator.
                char actual[20];
                PZCrashFileTool::formatTime(when, offset, actual);
                ASSERT_STREQ(actual, expected) << when << " " << offset;
            }
        }
    }
}

std::string demangled(const char* mangled) {
    int status = 0;
    // Reference demangler: on failure the result falls back to the mangled text, and the buffer it
    // allocates is freed.
    char* text = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string result = status == 0 && text ? text : mangled;
    std::free(text);
    return result;
}

TEST(PZCrashUncaughtExceptionHandler, TypeNamesReadWithoutAllocating) {
    char out[128];
    for (const char* mangled :
         {typeid(std::runtime_error).name(), typeid(Oops).name(),
          typeid(std::filesystem::filesystem_error).name(), typeid(std::bad_alloc).name(),
          typeid(int).name(), typeid(unsigned long long).name()}) {
        // For plain class names and builtin types, the output must match the ABI demangler.
        PZCrashUncaughtExceptionHandler::typeName(mangled, out, sizeof(out));
        EXPECT_EQ(std::string(out), demangled(mangled));
    }
    const struct {
        const char* mangled;
        const char* expected;
    } cases[] = {{"PKc", "const char*"},
                 {"3Foo", "Foo"},
                 {"St6vectorIiSaIiEE", "St6vectorIiSaIiEE"},  // templates stay mangled
                 {"9Fo", "9Fo"},
                 {"N3FooE3Bar", "N3FooE3Bar"},
                 {"", ""}};
    // Names it does not read, such as templates, a length that overruns the text or nested names,
    // are copied unchanged.
    for (const auto& c : cases) {
        PZCrashUncaughtExceptionHandler::typeName(c.mangled, out, sizeof(out));
        EXPECT_STREQ(out, c.expected);
    }
    // An 8-byte buffer keeps 7 characters plus the terminator, so the mangled text comes back cut
    // short.
    PZCrashUncaughtExceptionHandler::typeName("St13runtime_error", out, 8);
    EXPECT_STREQ(out, "St13run");
}

}  // namespace
}  // namespace mivora

#include "core/Log.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace mivora::log {

namespace {
std::mutex& writeMutex() {
    static std::mutex m;
    return m;
}

constexpr const char* kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The text of the second the last line was logged in: lines come often, from audio and worker
// threads too, and the local-time conversion then runs once a second. Guarded by writeMutex();
// plain data, so a line logged while the process exits finds it intact.
struct LineTime {
    bool valid = false;
    std::time_t second = 0;
    char text[48] = {};
    size_t size = 0;
};
LineTime lineTime;
Clock clockSource = nullptr;  // guarded by writeMutex()
}  // namespace

std::string timeText(std::time_t t) {
    std::tm local{};
    if (!localtime_r(&t, &local)) return fmt::format("@{}", static_cast<long long>(t));
    // Not strftime: its month names follow the locale.
    return fmt::format("{} {:>2} {:04} {:02}:{:02}:{:02}", kMonths[local.tm_mon], local.tm_mday,
                       local.tm_year + 1900L, local.tm_hour, local.tm_min, local.tm_sec);
}

void setClock(Clock c) {
    std::lock_guard<std::mutex> lock(writeMutex());
    clockSource = c;
    lineTime.valid = false;
}

std::string functionName(std::string_view prettyFunction) {
    // clang spells the anonymous namespace "(anonymous namespace)", g++ "{anonymous}": one
    // spelling in the log whichever compiler built it, and no '(' that opens no parameter list.
    std::string spelled(prettyFunction);
    constexpr std::string_view kClangAnonymous = "(anonymous namespace)";
    for (size_t at; (at = spelled.find(kClangAnonymous)) != std::string::npos;)
        spelled.replace(at, kClangAnonymous.size(), "{anonymous}");
    const std::string_view pretty = spelled;
    // Cut the parameter list at the first '(' that is not part of "operator()" and the like.
    size_t paren = pretty.find('(');
    if (pretty.substr(0, paren).ends_with("operator") && paren + 1 < pretty.size() &&
        pretty[paren + 1] == ')') {
        paren = pretty.find('(', paren + 2);
    }
    std::string_view head = pretty.substr(0, paren);
    // Drop the return type: everything up to the last space outside template brackets.
    int depth = 0;
    size_t start = 0;
    for (size_t i = 0; i < head.size(); ++i) {
        char c = head[i];
        if (c == '<')
            ++depth;
        else if (c == '>')
            --depth;
        else if (c == ' ' && depth == 0)
            start = i + 1;
    }
    return std::string(head.substr(start));
}

void write(std::string_view pretty, int line, std::string_view message) {
    const std::string rest = fmt::format("] {} [第{}行] {}\n", functionName(pretty), line, message);
    std::lock_guard<std::mutex> lock(writeMutex());
    const std::time_t now = clockSource ? clockSource() : std::time(nullptr);
    if (!lineTime.valid || lineTime.second != now) {
        const std::string time = timeText(now);
        lineTime.size = std::min(time.size(), sizeof lineTime.text);
        std::memcpy(lineTime.text, time.data(), lineTime.size);
        lineTime.second = now;
        lineTime.valid = true;
    }
    std::string text;
    text.reserve(1 + lineTime.size + rest.size());
    text += '[';
    text.append(lineTime.text, lineTime.size);
    text += rest;
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

bool redirectStandardStreams(const std::string& path) {
    if (isatty(STDOUT_FILENO)) return false;
    int probe = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (probe < 0) return false;
    ::close(probe);
    std::lock_guard<std::mutex> lock(writeMutex());
    std::fflush(stdout);
    std::fflush(stderr);
    // freopen resets each stream, so the buffering set right after it takes effect even when
    // the stream had been written to before. Standard error stays unbuffered, as C programs
    // expect: a partial line written just before a crash still reaches the file.
    if (!std::freopen(path.c_str(), "a", stdout) || !std::freopen(path.c_str(), "a", stderr))
        return false;
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::setvbuf(stderr, nullptr, _IONBF, 0);
    return true;
}

}  // namespace mivora::log

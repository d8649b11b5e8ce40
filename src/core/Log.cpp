#include "core/Log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>

namespace mivora::log {

namespace {
std::mutex& writeMutex() {
    static std::mutex m;
    return m;
}
}  // namespace

std::string functionName(std::string_view pretty) {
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

void write(const char* buildTime, std::string_view pretty, int line, std::string_view message) {
    std::string text =
        fmt::format("[{}] {} [第{}行] {}\n", buildTime, functionName(pretty), line, message);
    std::lock_guard<std::mutex> lock(writeMutex());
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

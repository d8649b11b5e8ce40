#pragma once

#include <fmt/format.h>

#include <ctime>
#include <string>
#include <string_view>

namespace mivora::log {

// Writes one line "[local time] function [第N行] message" to standard output. The time is taken
// under the same lock as the write, so the lines of the file are in time order.
void write(std::string_view prettyFunction, int line, std::string_view message);

// The local time of t as the compiler writes __DATE__ " " __TIME__: "Dec  5 2026 21:04:07",
// the month in English whatever the locale, the day padded with a space.
std::string timeText(std::time_t t);

// Where write() reads the time; nullptr restores the system clock. For tests.
using Clock = std::time_t (*)();
void setClock(Clock clock);

// "Class::method" out of __PRETTY_FUNCTION__, without return type and parameters.
std::string functionName(std::string_view prettyFunction);

// Sends standard output (line-buffered) and standard error (unbuffered) to the end of the file
// at path, so a crash loses nothing. Does nothing and answers false when standard output is a
// terminal or the file cannot be opened.
bool redirectStandardStreams(const std::string& path);

}  // namespace mivora::log

#define HXLog(...) \
    ::mivora::log::write(__PRETTY_FUNCTION__, __LINE__, ::fmt::format(__VA_ARGS__))

#pragma once

#include <fmt/format.h>

#include <string>
#include <string_view>

namespace mivora::log {

// Writes one line "[build time] function [第N行] message" to standard output.
void write(const char* buildTime, std::string_view prettyFunction, int line,
           std::string_view message);

// "Class::method" out of __PRETTY_FUNCTION__, without return type and parameters.
std::string functionName(std::string_view prettyFunction);

// Sends standard output (line-buffered) and standard error (unbuffered) to the end of the file
// at path, so a crash loses nothing. Does nothing and answers false when standard output is a
// terminal or the file cannot be opened.
bool redirectStandardStreams(const std::string& path);

}  // namespace mivora::log

// __DATE__/__TIME__ expand per source file: the time that file was compiled.
#define HXLog(...)                                                             \
    ::mivora::log::write(__DATE__ " " __TIME__, __PRETTY_FUNCTION__, __LINE__, \
                         ::fmt::format(__VA_ARGS__))

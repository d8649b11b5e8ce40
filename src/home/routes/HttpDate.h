#pragma once

#include <chrono>
#include <optional>
#include <string_view>

namespace mivora::http_date {

// Reads an HTTP date in exactly the form "EEE, dd MMM yyyy HH:mm:ss zzz" with English day and
// month names, whatever the process locale: "Wed, 01 May 2024 05:45:07 GMT". The zone is "GMT",
// "UTC" or a numeric offset ("+0800"); the year lies between 1900 and 2200. Anything else
// (another form, an impossible date, trailing text) is nullopt.
std::optional<std::chrono::system_clock::time_point> parse(std::string_view text);

}  // namespace mivora::http_date

// The server clock check's date parser on any header text: it never crashes, and a date it
// accepts prints back to the same day, month, year and time (zone "GMT"; the day name is not
// checked against the date, a leap second reads as the next one).
// fuzz-source: src/home/routes/HttpDate.cpp
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>
#include <string_view>

#include "home/routes/HttpDate.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto parsed = mivora::http_date::parse(text);
    if (!parsed || !text.ends_with(" GMT") || text.substr(23, 2) == "60") return 0;
    const std::time_t seconds = std::chrono::system_clock::to_time_t(*parsed);
    std::tm utc{};
    if (!gmtime_r(&seconds, &utc)) return 0;
    static const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char back[64];
    std::snprintf(back, sizeof back, "%s, %02d %s %04d %02d:%02d:%02d GMT", days[utc.tm_wday],
                  utc.tm_mday, months[utc.tm_mon], utc.tm_year + 1900, utc.tm_hour, utc.tm_min,
                  utc.tm_sec);
    if (text.substr(5) != std::string_view(back).substr(5)) std::abort();
    return 0;
}

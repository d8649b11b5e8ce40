/*
 * Parses one fixed-width HTTP date in several steps. It checks the separators at fixed offsets,
 * matches the English day and month names, and reads the digit fields. It then checks their ranges
 * and turns the civil date and zone offset into seconds since the epoch. All of it is plain
 * arithmetic on the text, with no C time functions, so neither the locale nor the local time zone
 * plays a part.
 */
#include "home/routes/HttpDate.h"

#include <array>
#include <cstdint>

namespace mivora::http_date {

namespace {

// The nanosecond count of system_clock in 64 bits spans only about 292 years on each side of 1970.
constexpr int kFirstYear = 1900;
constexpr int kLastYear = 2200;

constexpr std::array<std::string_view, 7> kDays = {"Mon", "Tue", "Wed", "Thu",
                                                   "Fri", "Sat", "Sun"};
constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Reads exactly count ASCII digits starting at at; false when the text is too short or a character
// is not a digit.
bool digits(std::string_view text, size_t at, size_t count, int& value) {
    if (at + count > text.size()) return false;
    value = 0;
    for (size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

// Days from 1970-01-01 to the given civil date (proleptic Gregorian).
int64_t daysFromCivil(int64_t y, int64_t m, int64_t d) {
    // Counts years from March, so 29 February ends the year. Example for 1970-01-01: y 1969, era
    // 4, yoe 369, doy 306, doe 135080, and 4·146097 + 135080 − 719468 = 0.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

int daysInMonth(int year, int month) {
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    // 1900 is not a leap year (28 days), 2000 is (29).
    return month == 2 && leap ? 29 : days[month - 1];
}

}  // namespace

std::optional<std::chrono::system_clock::time_point> parse(std::string_view text) {
    // "Wed, 01 May 2024 05:45:07 GMT"
    if (text.size() < 29 || text.substr(3, 2) != ", " || text[7] != ' ' || text[11] != ' ' ||
        text[16] != ' ' || text[19] != ':' || text[22] != ':' || text[25] != ' ')
        return std::nullopt;
    bool dayKnown = false;
    for (auto day : kDays) dayKnown = dayKnown || text.substr(0, 3) == day;
    int month = 0;
    for (size_t i = 0; i < kMonths.size(); ++i)
        if (text.substr(8, 3) == kMonths[i]) month = static_cast<int>(i) + 1;
    int day = 0, year = 0, hour = 0, minute = 0, second = 0;
    if (!dayKnown || month == 0 || !digits(text, 5, 2, day) || !digits(text, 12, 4, year) ||
        !digits(text, 17, 2, hour) || !digits(text, 20, 2, minute) ||
        !digits(text, 23, 2, second))
        return std::nullopt;
    // A second of 60 is let through and rolls over into the next minute.
    if (day < 1 || day > daysInMonth(year, month) || hour > 23 || minute > 59 || second > 60)
        return std::nullopt;
    // The clock counts nanoseconds: years far from now do not fit it.
    if (year < kFirstYear || year > kLastYear) return std::nullopt;
    const std::string_view zone = text.substr(26);
    int64_t offset = 0;
    if (zone == "GMT" || zone == "UTC") {
        offset = 0;
    } else if (zone.size() == 5 && (zone[0] == '+' || zone[0] == '-')) {
        int hh = 0, mm = 0;
        if (!digits(zone, 1, 2, hh) || !digits(zone, 3, 2, mm) || hh > 23 || mm > 59)
            return std::nullopt;
        // "+0800" gives 28800, which is subtracted below, so 08:00 +0800 becomes 00:00 UTC.
        offset = (zone[0] == '+' ? 1 : -1) * (hh * 3600 + mm * 60);
    } else {
        return std::nullopt;
    }
    const int64_t seconds =
        daysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second - offset;
    return std::chrono::system_clock::time_point(std::chrono::seconds(seconds));
}

}  // namespace mivora::http_date

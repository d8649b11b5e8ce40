/*
 * Checks that http_date::parse accepts only the fixed HTTP date form with GMT, UTC or a numeric
 * zone, whatever the C locale, and returns seconds since the epoch.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <clocale>
#include <optional>
#include <string>

#include "home/routes/HttpDate.h"

namespace mivora::test {
namespace {

TEST(HttpDate, StrictFormInAnyLocale) {
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    std::setlocale(LC_ALL, "de_DE.UTF-8");
    // A zone offset is subtracted: 07:45:07 +0200 gives the same seconds as 05:45:07 GMT.
    const struct {
        std::string text;
        std::optional<int64_t> seconds;
    } cases[] = {
        {"Wed, 01 May 2024 05:45:07 GMT", 1714542307},
        {"Thu, 29 Feb 2024 00:00:00 UTC", 1709164800},
        {"Wed, 01 May 2024 07:45:07 +0200", 1714542307},
        {"Mi, 01 Mai 2024 05:45:07 GMT", std::nullopt},
        {"Wed, 01 May 2024 05:45:07", std::nullopt},
        {"Wed, 1 May 2024 05:45:07 GMT", std::nullopt},
        {"Thu, 29 Feb 2023 00:00:00 GMT", std::nullopt},
        {"Wed, 01 May 2024 24:00:00 GMT", std::nullopt},
        {"Wed, 01 May 2024 05:45:07 GMTx", std::nullopt},
        {"2024-05-01T05:45:07Z", std::nullopt},
        // Years the clock cannot hold.
        {"Thu, 29 Feb 1012 23:59:60 +0800", std::nullopt},
        {"Fri, 31 Dec 9999 23:59:59 GMT", std::nullopt},
        {"Mon, 01 Jan 1900 00:00:00 GMT", -2208988800},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        auto t = http_date::parse(c.text);
        // Presence is compared first, so a wrong accept or reject is reported with its text before
        // any value.
        ASSERT_EQ(t.has_value(), c.seconds.has_value()) << c.text;
        if (!t) continue;
        EXPECT_EQ(std::chrono::duration_cast<std::chrono::seconds>(t->time_since_epoch()).count(),
                  *c.seconds)
            << c.text;
    }
    std::setlocale(LC_ALL, saved.c_str());
}

}  // namespace
}  // namespace mivora::test

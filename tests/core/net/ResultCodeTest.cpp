/*
 * Table-driven tests pin how ResultCode reads an integer code from JSON. integerValue accepts
 * integer JSON numbers, finite doubles cut toward zero (-3.9 gives -3), and decimal text with an
 * optional sign and surrounding spaces. It returns nullopt for anything outside the int64 range or
 * not a plain number. of and isZero look a key up in a reply and apply the caller's IfAbsent rule
 * only when the key is missing; a code that is present but unreadable gives nullopt under either
 * rule.
 */
#include "core/net/ResultCode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace mivora {
namespace {

using nlohmann::json;
using IfAbsent = ResultCode::IfAbsent;

TEST(ResultCode, IntegerValueReadsNumbersAndDecimalTextWithinRange) {
    // Each case pairs a JSON value with the int64 it must read as, or nullopt where the value must
    // be rejected.
    const struct {
        json value;
        std::optional<int64_t> expected;
    } cases[] = {
        {0, 0},
        {-7, -7},
        {"0", 0},
        {" 12 ", 12},
        {"+7", 7},
        {"-3", -3},
        {1.0, 1},
        {-3.9, -3},
        {json(int64_t{INT64_MIN}), INT64_MIN},
        {json(uint64_t{INT64_MAX}), INT64_MAX},
        {"9223372036854775807", INT64_MAX},
        // Unreadable: none, never a guess.
        {json(uint64_t{18446744073709551615u}), std::nullopt},
        {"9223372036854775808", std::nullopt},
        {1e300, std::nullopt},
        {-1e300, std::nullopt},
        {9223372036854775808.0, std::nullopt},
        {json(std::nan("")), std::nullopt},
        {json(INFINITY), std::nullopt},
        {"12abc", std::nullopt},
        {"abc", std::nullopt},
        {"0x", std::nullopt},
        {"1.5", std::nullopt},
        {"", std::nullopt},
        {"  ", std::nullopt},
        {"+", std::nullopt},
        {"+-5", std::nullopt},
        {true, std::nullopt},
        {nullptr, std::nullopt},
        {json::array(), std::nullopt},
        {json::object(), std::nullopt},
    };
    // Streaming c.value into the failure message names the failing case, since the table rows
    // carry no labels.
    for (const auto& c : cases) EXPECT_EQ(ResultCode::integerValue(c.value), c.expected) << c.value;
}

TEST(ResultCode, AbsentCodesFollowTheCallersRuleUnreadableOnesNeverSucceed) {
    // ifAbsentSucceeds and ifAbsentFails are the expected results of of() under IfAbsent::Success
    // and IfAbsent::Failure. The two differ only where the key is missing, which includes replies
    // that are arrays or null.
    const struct {
        json reply;
        std::optional<int64_t> ifAbsentSucceeds;
        std::optional<int64_t> ifAbsentFails;
    } cases[] = {
        {{{"code", 0}}, 0, 0},
        {{{"code", "10800"}}, 10800, 10800},
        {{{"other", 1}}, 0, std::nullopt},
        {json::object(), 0, std::nullopt},
        {json::array(), 0, std::nullopt},  // a reply that is no object has no code
        {nullptr, 0, std::nullopt},
        {{{"code", "abc"}}, std::nullopt, std::nullopt},
        {{{"code", 1e300}}, std::nullopt, std::nullopt},
        {{{"code", nullptr}}, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ResultCode::of(c.reply, "code", IfAbsent::Success), c.ifAbsentSucceeds)
            << c.reply;
        EXPECT_EQ(ResultCode::of(c.reply, "code", IfAbsent::Failure), c.ifAbsentFails) << c.reply;
        // isZero under Failure must agree with of(): it is true only when the code reads as
        // exactly 0, because nullopt compared with 0 is false.
        EXPECT_EQ(ResultCode::isZero(c.reply, "code", IfAbsent::Failure), c.ifAbsentFails == 0)
            << c.reply;
    }
}

}  // namespace
}  // namespace mivora

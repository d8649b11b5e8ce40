/*
 * Tests the model field tables. Each record's fields() lists JSON names with member pointers, and
 * fromJson, toJson, fieldNames, fieldTexts and setFieldFromText all walk that tuple. Names match
 * exactly and are case-sensitive. Unknown keys are ignored, absent optionals stay empty, and
 * absent plain members keep their defaults. Mismatched types are coerced where the tests expect
 * it, such as number to string or numeric text to integer. Integer members read numbers outside
 * their range as 0.
 */
#include <gtest/gtest.h>

#include "core/ModelFields.h"

namespace mivora {
namespace {

using nlohmann::json;

struct Inner {
    std::optional<std::string> en;
    // The tuple keeps each member's own type, letting the helpers convert per field.
    static constexpr auto fields() { return std::make_tuple(model::field("en", &Inner::en)); }
};

struct Outer {
    std::optional<std::string> name;
    bool flag = false;
    int32_t count = 0;
    double level = 0;
    std::optional<Inner> inner;
    // Only the JSON key "KeyAction" fills this member; "keyAction" is ignored.
    std::optional<std::vector<Inner>> KeyAction;
    // Holds any JSON value as it is.
    std::optional<json> raw;
    static constexpr auto fields() {
        return std::make_tuple(
            model::field("name", &Outer::name), model::field("flag", &Outer::flag),
            model::field("count", &Outer::count), model::field("level", &Outer::level),
            model::field("inner", &Outer::inner), model::field("KeyAction", &Outer::KeyAction),
            model::field("raw", &Outer::raw));
    }
};

TEST(ModelFields, MapsMembersByExactNameAndLeavesAbsentOnesEmpty) {
    // Extra keys such as "x" inside inner and "unknown" are ignored.
    auto o = model::fromJson<Outer>(json::parse(R"({
        "name": "n", "flag": true, "count": 12, "level": 33.5, "inner": {"en": "E", "x": 1},
        "keyAction": [{"en": "lower-case k fills nothing"}], "raw": ["a", 1], "unknown": 5})"));
    EXPECT_EQ(o.name, "n");
    EXPECT_TRUE(o.flag);
    EXPECT_EQ(o.count, 12);
    EXPECT_DOUBLE_EQ(o.level, 33.5);
    ASSERT_TRUE(o.inner);
    EXPECT_EQ(o.inner->en, "E");
    EXPECT_FALSE(o.KeyAction);
    EXPECT_EQ(*o.raw, json::parse(R"(["a", 1])"));

    auto empty = model::fromJson<Outer>(json::object());
    EXPECT_FALSE(empty.name);
    EXPECT_FALSE(empty.inner);
    // toJson omits empty optionals but writes plain members even at their defaults.
    EXPECT_EQ(model::toJson(empty), json::parse(R"({"flag": false, "count": 0, "level": 0.0})"));
}

TEST(ModelFields, ListsOfRecordsAndMismatchedTypes) {
    auto o = model::fromJson<Outer>(json::parse(
        R"({"KeyAction": [{"en": "a"}, {"en": 7}, "not an object"], "name": 205, "count": "30"})"));
    ASSERT_TRUE(o.KeyAction);
    ASSERT_EQ(o.KeyAction->size(), 3u);
    EXPECT_EQ((*o.KeyAction)[0].en, "a");
    EXPECT_EQ((*o.KeyAction)[1].en, "7");
    EXPECT_FALSE((*o.KeyAction)[2].en);
    EXPECT_EQ(o.name, "205");
    EXPECT_EQ(o.count, 30);
}

TEST(ModelFields, StoredTextRoundTrip) {
    // Names come back in tuple order, not in member or alphabetical order.
    EXPECT_EQ(
        model::fieldNames<Outer>(),
        (std::vector<std::string>{"name", "flag", "count", "level", "inner", "KeyAction", "raw"}));
    Outer o;
    o.name = "it's";
    o.flag = true;
    o.count = -3;
    o.level = 0.25;
    o.inner = Inner{"x"};
    // Empty optionals (KeyAction and raw here) are skipped. A bool is written as "1", and a nested
    // record as compact JSON.
    auto texts = model::fieldTexts(o);
    std::vector<std::pair<std::string, std::string>> expected{{"name", "it's"},
                                                              {"flag", "1"},
                                                              {"count", "-3"},
                                                              {"level", "0.25"},
                                                              {"inner", R"({"en":"x"})"}};
    EXPECT_EQ(texts, expected);

    Outer back;
    // Each stored text parses back into the same member, so the JSON of both records matches.
    for (const auto& [name, text] : texts) EXPECT_TRUE(model::setFieldFromText(back, name, text));
    // An unknown field name is reported as false and changes nothing.
    EXPECT_FALSE(model::setFieldFromText(back, "gone", std::string("1")));
    EXPECT_EQ(model::toJson(back), model::toJson(o));
    // A nullopt text clears an optional member.
    model::setFieldFromText(back, "name", std::nullopt);
    EXPECT_FALSE(back.name);
}

}  // namespace
}  // namespace mivora

namespace mivora {
namespace {

struct Numbers {
    int32_t i32 = 0;
    int64_t i64 = 0;
    uint8_t u8 = 0;
    std::optional<int64_t> opt;
    static constexpr auto fields() {
        return std::make_tuple(model::field("i32", &Numbers::i32),
                               model::field("i64", &Numbers::i64), model::field("u8", &Numbers::u8),
                               model::field("opt", &Numbers::opt));
    }
};

// A number a field cannot hold reads as a value of the wrong type would: 0.
TEST(ModelFields, IntegerFieldsRefuseNumbersOutOfTheirRange) {
    // Each row lists the expected i32, i64 and u8 values. opt expects the same as i64.
    struct Case {
        const char* json;
        int32_t i32;
        int64_t i64;
        uint8_t u8;
    } cases[] = {
        {"12", 12, 12, 12},
        {"-1", -1, -1, 0},
        {"255.9", 255, 255, 255},
        {"true", 1, 1, 1},
        {"1e10", 0, 10000000000, 0},
        {"1e300", 0, 0, 0},
        {"-1e300", 0, 0, 0},
        {"2147483647.5", 2147483647, 2147483647, 0},
        {"-2147483649", 0, -2147483649, 0},
        {"9223372036854775807", 0, INT64_MAX, 0},
        {"-9223372036854775808", 0, INT64_MIN, 0},
        {"9223372036854775808.0", 0, 0, 0},
        {"18446744073709551615", 0, 0, 0},
        {R"("300")", 300, 300, 0},
        {R"("-5")", -5, -5, 0},
        {R"("99999999999999999999")", 0, 0, 0},
        {R"("-99999999999999999999")", 0, 0, 0},
    };
    // The same value fills all four members. -1 gives u8 0 rather than wrapping, 255.9 truncates
    // to 255, and 1e10 fits only i64. 9223372036854775808.0, one past INT64_MAX, gives 0
    // everywhere.
    for (const auto& c : cases) {
        const json value = json::parse(c.json);
        const auto o = model::fromJson<Numbers>(
            json{{"i32", value}, {"i64", value}, {"u8", value}, {"opt", value}});
        EXPECT_EQ(o.i32, c.i32) << c.json;
        EXPECT_EQ(o.i64, c.i64) << c.json;
        EXPECT_EQ(o.u8, c.u8) << c.json;
        EXPECT_EQ(o.opt, c.i64) << c.json;

        // The same number read back from the database's text.
        const std::string stored = value.is_string() ? value.get<std::string>() : c.json;
        Numbers s;
        for (const char* name : {"i32", "i64", "u8", "opt"})
            model::setFieldFromText(s, name, stored);
        EXPECT_EQ(s.i32, c.i32) << stored;
        EXPECT_EQ(s.i64, c.i64) << stored;
        EXPECT_EQ(s.u8, c.u8) << stored;
        EXPECT_EQ(s.opt, c.i64) << stored;
    }
}

}  // namespace
}  // namespace mivora

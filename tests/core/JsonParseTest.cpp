#include <gtest/gtest.h>

#include <sys/resource.h>

#include <string>

#include "core/JsonParse.h"

namespace mivora {
namespace {

std::string nested(size_t depth, const char* open = "[", const char* close = "]") {
    std::string text;
    for (size_t i = 0; i < depth; ++i) text += open;
    text += "1";
    for (size_t i = 0; i < depth; ++i) text += close;
    return text;
}

TEST(JsonParse, DepthLimitAndMalformedInputCountAsNotParsing) {
    const size_t limit = JsonParse::kMaxDepth;
    struct Case {
        std::string text;
        bool parses;
    } cases[] = {
        {nested(limit), true},
        {nested(limit + 1), false},
        {nested(limit, "{\"k\":", "}"), true},
        {nested(limit + 1, "{\"k\":", "}"), false},
        // Brackets inside texts are not nesting.
        {"[\"" + std::string(10000, '[') + "\"]", true},
        // A device.json of nothing but "[" and a settings file 50,000 levels deep.
        {std::string(200 * 1024, '['), false},
        {nested(50000, "{\"a\":", "}"), false},
        {"", false},
        {"{\"a\": 1,", false},
        {"[1] trailing", false},
        {"1e400", false},
        {"\"\\ud800\"", false},
        {"\"\xff\"", false},
        {std::string("{\"a\":\0}", 7), false},
        {std::string("{}\0trailing", 11), false},
    };
    for (const auto& c : cases) {
        const std::string shown = c.text.substr(0, 40);
        EXPECT_EQ(JsonParse::parse(c.text).has_value(), c.parses) << shown;
        EXPECT_EQ(JsonParse::parseOrdered(c.text).has_value(), c.parses) << shown;
    }
}

// n zeros in one array: n + 1 values.
std::string zeros(size_t n) {
    std::string text = "[0";
    text.reserve(2 * n + 1);
    for (size_t i = 1; i < n; ++i) text += ",0";
    return text + "]";
}

long peakKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

TEST(JsonParse, MoreValuesThanTheLimitCountAsNotParsing) {
    const size_t limit = JsonParse::kMaxValues;
    EXPECT_TRUE(JsonParse::parse(zeros(limit - 1)));  // the array and its elements: the limit
    EXPECT_FALSE(JsonParse::parse(zeros(limit)));
    EXPECT_FALSE(JsonParse::parseOrdered(zeros(limit)));

    // 60 MiB of empty objects once took two gigabytes to refuse; now the parse stops at the
    // limit, holding no more than about a million small values besides the text itself.
    std::string flood = "[{}";
    flood.reserve(60u << 20);
    while (flood.size() < (60u << 20) - 4) flood += ",{}";
    flood += "]";
    const long before = peakKilobytes();
    EXPECT_FALSE(JsonParse::parse(flood));
    EXPECT_FALSE(JsonParse::parseOrdered(flood));
    EXPECT_LT(peakKilobytes() - before, 400L * 1024);
}

TEST(JsonParse, KeepsValuesAndTheOrderedFormKeepsKeyOrder) {
    auto plain = JsonParse::parse(R"({"b": [1, -2, 3.5, 18446744073709551615], "a": null})");
    ASSERT_TRUE(plain);
    EXPECT_EQ((*plain)["b"][3].get<uint64_t>(), UINT64_MAX);
    EXPECT_TRUE((*plain)["a"].is_null());
    auto ordered = JsonParse::parseOrdered(R"({"z": 1, "a": 2})");
    ASSERT_TRUE(ordered);
    EXPECT_EQ(ordered->begin().key(), "z");
    // A lower limit of the caller's own.
    EXPECT_TRUE(JsonParse::parse("[[1]]", 2));
    EXPECT_FALSE(JsonParse::parse("[[[1]]]", 2));
}

}  // namespace
}  // namespace mivora

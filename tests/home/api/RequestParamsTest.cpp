/*
 * Checks the query parser and the value converters in request_params. Each parse row names one
 * rule: the query is split on raw & and = before each key and value is percent-decoded once. A
 * lone pair keeps its Base64, except that a lone mKey_searchEngine is decoded when it can be. In a
 * keyword request, content keeps everything after it. The converters turn texts into truth values
 * and clamped integers.
 */
#include <gtest/gtest.h>

#include "core/Coding.h"
#include "home/api/RequestParams.h"

namespace mivora::request_params {
namespace {

struct ParseRow {
    const char* what;
    std::string request;
    Params expected;
};

TEST(RequestParamsTest, SplitsOnRawSeparatorsThenDecodesEachKeyAndValueOnce) {
    const std::string base64 = coding::hx_base64EncodeString("https://find.test/?q=");
    // Two question marks give no parameters, and a later duplicate key replaces the earlier one. A
    // pair without =, or one that is only =, is dropped, while an empty key or value is kept. Plus
    // stays a plus, and malformed escapes and bytes that are not UTF-8 pass through unchanged.
    const ParseRow rows[] = {
        {"empty request", "", {}},
        {"no query", "app/appSetting", {}},
        {"two question marks", "a?b=1?c=2", {}},
        {"two pairs", "r?a=1&b=2", {{"a", "1"}, {"b", "2"}}},
        {"later key wins", "r?a=1&a=2", {{"a", "2"}}},
        {"second value ends in = is kept", "r?a=1&b=YQ==", {{"a", "1"}, {"b", "YQ=="}}},
        {"= inside a value among pairs", "r?content=x=y&c=1", {{"content", "x=y"}, {"c", "1"}}},
        {"encoded & and = and ?", "r?t=a%26b%3Dc%3F&u=1", {{"t", "a&b=c?"}, {"u", "1"}}},
        {"plus stays a plus", "r?t=a+b&u=1", {{"t", "a+b"}, {"u", "1"}}},
        {"broken escape stays", "r?t=%zz&u=%2", {{"t", "%zz"}, {"u", "%2"}}},
        {"bytes that are not UTF-8 pass through", "r?t=%FF&u=1", {{"t", "\xFF"}, {"u", "1"}}},
        {"encoded key", "r?a%20b=1&c=2", {{"a b", "1"}, {"c", "2"}}},
        {"pair without = dropped", "r?a&b=2", {{"b", "2"}}},
        {"pair = dropped", "r?=&b=2", {{"b", "2"}}},
        {"empty key kept", "r?=v&b=2", {{"", "v"}, {"b", "2"}}},
        {"empty value kept", "r?k=&b=2", {{"k", ""}, {"b", "2"}}},
        {"single list pair keeps its Base64", "r?list=W3siYSI6MX1d", {{"list", "W3siYSI6MX1d"}}},
        {"single search_engine pair, encoded padding",
         "r?search_engine=YQ%3D%3D",
         {{"search_engine", "YQ=="}}},
        {"single mKey_searchEngine decoded",
         "r?mKey_searchEngine=" + base64,
         {{"mKey_searchEngine", "https://find.test/?q="}}},
        {"single mKey_searchEngine, encoded Base64",
         "r?mKey_searchEngine=d3d3LmEudGVzdA%3D%3D",
         {{"mKey_searchEngine", "www.a.test"}}},
        {"undecodable mKey_searchEngine given raw",
         "r?mKey_searchEngine=not*base64",
         {{"mKey_searchEngine", "not*base64"}}},
        {"mKey_searchEngine among pairs is not decoded",
         "r?a=1&mKey_searchEngine=YQ==",
         {{"a", "1"}, {"mKey_searchEngine", "YQ=="}}},
        {"single pair with several =", "r?k=a=b", {{"k", "a=b"}}},
        {"keyword content keeps everything",
         "voiceSearch/addKeyWord?a=1&content=x?y=z&w",
         {{"a", "1"}, {"content", "x?y=z&w"}}},
        {"keyword content decoded",
         "voiceSearch/addKeyWord?a=1&content=%E4%BD%A0+b",
         {{"a", "1"}, {"content", "\xE4\xBD\xA0+b"}}},
        {"keyword content right after ?",
         "voiceSearch/addKeyWord?content=a&b",
         {{"content", "a&b"}}},
        {"keyword without content parses normally",
         "voiceSearch/addKeyWord?a=1&b=2",
         {{"a", "1"}, {"b", "2"}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(getParamsWithUrlString(row.request), row.expected);
    }
}

TEST(RequestParamsTest, KeywordTypeDescriptionIsLookedUpInTheInterfaceLanguage) {
    // The lookup receives the decoded description and its result replaces the value; content
    // passes through untouched.
    const auto params = getParamsWithUrlString(
        "voiceSearch/addKeyWord?keywordTypeDesc=%E7%BD%91%E5%9D%80&content=c",
        [](const std::string& text) { return text == "网址" ? "Website" : text; });
    EXPECT_EQ(params.at("keywordTypeDesc"), "Website");
    EXPECT_EQ(params.at("content"), "c");
}

TEST(RequestParamsTest, TruthAndLeadingIntegerRules) {
    // true, YES, 1, a t after spaces and 9x count as true; false, 0 and the empty text do not.
    const std::pair<const char*, bool> truths[] = {
        {"true", true}, {"YES", true},    {"1", true},  {"  t", true},
        {"9x", true},   {"false", false}, {"0", false}, {"", false},
    };
    for (const auto& [text, expected] : truths) {
        SCOPED_TRACE(text);
        EXPECT_EQ(boolValue(text), expected);
    }
    // Integers are read from the leading digits after spaces and an optional sign. No digits gives
    // 0, and out-of-range values clamp, so twenty nines become INT64_MAX.
    const std::pair<const char*, int64_t> integers[] = {
        {"5", 5},
        {" 12abc", 12},
        {"-3", -3},
        {"+4", 4},
        {"abc", 0},
        {"", 0},
        {"99999999999999999999", INT64_MAX},
        {"-99999999999999999999", INT64_MIN},
    };
    for (const auto& [text, expected] : integers) {
        SCOPED_TRACE(text);
        EXPECT_EQ(integerValue(text), expected);
    }
    // The 32-bit form clamps the same way: 99999999999 exceeds 2147483647 and becomes INT32_MAX.
    EXPECT_EQ(int32Value("99999999999"), INT32_MAX);
}

}  // namespace
}  // namespace mivora::request_params

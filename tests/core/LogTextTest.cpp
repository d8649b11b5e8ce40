/*
 * Tests log::clip, which limits text to a count of characters and appends how many bytes were left
 * out. Also tests log::tail, which reads the last bytes of a file but starts at a whole line.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "core/LogText.h"
#include "support/TempHome.h"

namespace mivora {
namespace {

TEST(LogText, ClipCountsCharactersAndSaysWhatWasLeftOut) {
    std::string chinese;
    for (int i = 0; i < 300; ++i) chinese += "你";
    const struct {
        std::string text;
        size_t max;
        std::string clipped;
    } cases[] = {
        {"", 3, ""},
        {"abc", 3, "abc"},
        {"abcd", 3, "abc…(+1 bytes)"},
        {"你好吗呀", 3, "你好吗…(+3 bytes)"},
        {"a\xff\xfe" "bc", 2, "a\xff…(+3 bytes)"},  // stray bytes count as characters
        {chinese, 200, chinese.substr(0, 600) + "…(+300 bytes)"},
    };
    // max counts characters, not bytes: "你好吗呀" keeps three three-byte characters and reports the 3
    // bytes of the fourth.
    for (const auto& c : cases) EXPECT_EQ(log::clip(c.text, c.max), c.clipped) << c.text;
    EXPECT_EQ(log::clip(std::string(200, 'x')), std::string(200, 'x'));
    // Without an explicit max the limit is 200 characters.
    EXPECT_EQ(log::clip(std::string(201, 'x')), std::string(200, 'x') + "…(+1 bytes)");
}

TEST(LogText, TailStartsAtAWholeLine) {
    test::TempHome home;
    const auto file = home.root() / "a.log";
    std::ofstream(file) << "first line\nsecond\nthird\n";
    EXPECT_EQ(log::tail(file, 1000), "first line\nsecond\nthird\n");
    // The last 13 bytes begin just after a newline, so "second" is kept whole.
    EXPECT_EQ(log::tail(file, 13), "second\nthird\n");
    EXPECT_EQ(log::tail(file, 12), "third\n");  // "econd" is a cut line
    // Three bytes hold only part of "third\n", so nothing is returned.
    EXPECT_EQ(log::tail(file, 3), "");
    EXPECT_EQ(log::tail(home.root() / "missing.log", 10), std::nullopt);
}

}  // namespace
}  // namespace mivora

/*
 * Runs a table of inputs through isValidUtf8 and validUtf8. Valid text must come back unchanged.
 * Invalid text must be repaired by replacing bad bytes with the fffd sequence, and the repaired
 * text must always pass the check.
 */
#include <gtest/gtest.h>

#include "core/ValidUtf8.h"

namespace mivora {
namespace {

using namespace std::string_literals;

TEST(ValidUtf8, ChecksAndRepairsText) {
    const std::string fffd = "\xEF\xBF\xBD";
    // The "s" suffix on "a\0b" keeps the NUL in the string, since a plain literal would end at it.
    // In the cut-off, overlong and surrogate rows, each offending byte gets its own replacement:
    // 2, 2 and 3 of them.
    struct Case {
        const char* what;
        std::string text;
        bool valid;
        std::string repaired;
    } cases[] = {
        {"empty", "", true, ""},
        {"ASCII", "abc", true, "abc"},
        {"two, three and four byte sequences", "\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80", true,
         "\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80"},
        {"a lone continuation byte", "a\x80z", false, "a" + fffd + "z"},
        {"a sequence cut off at the end", "ab\xE4\xB8", false, "ab" + fffd + fffd},
        {"an overlong slash", "\xC0\xAF", false, fffd + fffd},
        {"a UTF-16 surrogate", "\xED\xA0\x80", false, fffd + fffd + fffd},
        {"a NUL byte inside", "a\0b"s, false, "a" + fffd + "b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(isValidUtf8(c.text), c.valid);
        EXPECT_EQ(validUtf8(c.text), c.repaired);
        // Repairing must yield valid text whatever the input was.
        EXPECT_TRUE(isValidUtf8(validUtf8(c.text)));
    }
}

}  // namespace
}  // namespace mivora

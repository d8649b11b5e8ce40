/*
 * Checks the pz collection helpers. Each callback receives an element, its index and a stop flag.
 * Returning nullopt drops that answer, and setting stop keeps the current result and then ends the
 * walk. Also covers first-answer search, joining per-element vectors, element-to-index maps,
 * dictionary inversion, and the pz_make and pz_anyPut builders.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/ArrayPZ.h"
#include "core/DictionaryPZ.h"
#include "core/ui/PZMake.h"

namespace mivora {
namespace {

using Strings = std::vector<std::string>;

TEST(ArrayPZ, MapDropsEmptyAnswersAndStopEndsTheWalk) {
    const std::vector<int> numbers{1, 2, 3};
    std::vector<size_t> indexes;
    // Index 1 (n == 2) is still visited and recorded, but its nullopt is left out of the result.
    auto mapped = pz::pz_map(numbers, [&](int n, size_t i, bool&) -> std::optional<std::string> {
        indexes.push_back(i);
        if (n == 2) return std::nullopt;
        return std::to_string(n * 10);
    });
    EXPECT_EQ(mapped, (Strings{"10", "30"}));
    EXPECT_EQ(indexes, (std::vector<size_t>{0, 1, 2}));

    // Stop keeps the current element and ends after it.
    auto firstTwo = pz::pz_map(numbers, [](int n, size_t i, bool& stop) -> std::optional<int> {
        // Stop is set on index 1, so its value 2 is kept and index 2 is never visited.
        stop = i == 1;
        return n;
    });
    EXPECT_EQ(firstTwo, (std::vector<int>{1, 2}));

    // 6 is even but comes after 4, where stop was set, so it is never tested.
    auto even = pz::pz_where(std::vector<int>{1, 2, 3, 4, 6}, [](int n, size_t, bool& stop) {
        stop = n == 4;
        return n % 2 == 0;
    });
    EXPECT_EQ(even, (std::vector<int>{2, 4}));
}

TEST(ArrayPZ, FindCallsUntilTheFirstAnswer) {
    const Strings screens{"left", "middle", "right"};
    int calls = 0;
    // The walk ends at "middle", the first non-empty answer, so the callback never sees "right".
    // The answer is the length of "middle", which is 6.
    auto found = pz::pz_find(screens, [&](const std::string& s, size_t, bool&) {
        ++calls;
        return s.starts_with("m") ? std::optional<size_t>(s.size()) : std::nullopt;
    });
    EXPECT_EQ(found, std::optional<size_t>(6));
    EXPECT_EQ(calls, 2);

    auto none = pz::pz_find(screens,
                            [](const std::string&, size_t, bool&) { return std::optional<int>(); });
    EXPECT_FALSE(none);
}

TEST(ArrayPZ, CombineJoinsAnswersInOrder) {
    auto joined = pz::pz_combine(std::vector<int>{1, 2, 3}, [](int n, size_t, bool&) {
        // n == 2 gives nullopt and adds nothing; otherwise the callback gives n copies of n, here
        // 1 and then 3,3,3.
        return n == 2 ? std::optional<std::vector<int>>() : std::vector<int>(n, n);
    });
    EXPECT_EQ(joined, (std::vector<int>{1, 3, 3, 3}));
    // A callback that returns a plain vector works too: 0 adds nothing and 2 adds two 7s.
    auto plain = pz::pz_combine(std::vector<int>{0, 2},
                                [](int n, size_t, bool&) { return std::vector<int>(n, 7); });
    EXPECT_EQ(plain, (std::vector<int>{7, 7}));
}

TEST(ArrayPZ, IndexDictionaryKeepsTheLastIndex) {
    // Later duplicates overwrite earlier ones, so "a" at 0 and then at 2 maps to 2.
    auto index = pz::pz_objectToIndexDictionary(Strings{"a", "b", "a"});
    EXPECT_EQ(index, (std::map<std::string, int64_t>{{"a", 2}, {"b", 1}}));
}

TEST(DictionaryPZ, ReverseSwapsOrRefusesSharedValues) {
    using M = std::map<std::string, std::string>;
    EXPECT_EQ(pz::pz_reverseKeysAndObjectsDictionary(M{{"a", "x"}, {"b", "y"}}),
              (M{{"x", "a"}, {"y", "b"}}));
    // Two keys share the value "x", so swapping fails and the result is empty. An empty map swaps
    // to an empty map.
    EXPECT_FALSE(pz::pz_reverseKeysAndObjectsDictionary(M{{"a", "x"}, {"b", "x"}}));
    EXPECT_EQ(pz::pz_reverseKeysAndObjectsDictionary(M{}), M{});
}

TEST(PZMake, MakeAndPutCallTheCallbackWithTheObject) {
    // pz_make returns a pointer-like holder whose object the callback has already filled.
    // pz_anyPut returns a reference to the very object it was given.
    auto made = pz::pz_make<Strings>([](Strings& s) { s.push_back("made"); });
    EXPECT_EQ(*made, Strings{"made"});
    Strings existing;
    Strings& same = pz::pz_anyPut(existing, [](Strings& s) { s.push_back("put"); });
    EXPECT_EQ(&same, &existing);
    EXPECT_EQ(existing, Strings{"put"});
}

}  // namespace
}  // namespace mivora

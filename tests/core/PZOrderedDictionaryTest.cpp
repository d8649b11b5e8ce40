/*
 * Exercises a dictionary that keeps its keys in insertion order alongside a lookup map. The tests
 * cover positional reads and writes, moving keys on update or insert, removal, out-of-range
 * errors, building from lists, enumeration with a stop flag and the text description. setObject
 * and insertObject take the object first and the key second. Copies can only be made through
 * mutableCopy, and a copy must share no state with its source.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <type_traits>

#include "core/PZOrderedDictionary.h"

namespace mivora {
namespace {

using Dict = PZOrderedDictionary<std::string, std::string>;
using Keys = std::vector<std::string>;

// Copy construction and assignment are unavailable, so returning a Dict from cab() relies on
// moving or elision.
static_assert(!std::is_copy_constructible_v<Dict> && !std::is_copy_assignable_v<Dict>,
              "copies go through mutableCopy()");

// The order c, a, b differs from alphabetical order, so insertion order can be told apart from
// sorting.
Dict cab() {
    Dict d;
    d.setObject("3", "c");
    d.setObject("1", "a");
    d.setObject("2", "b");
    return d;
}

TEST(PZOrderedDictionary, KeepsInsertionOrder) {
    Dict d = cab();
    EXPECT_EQ(d.count(), 3u);
    // "Sorted" here means insertion order (c, a, b), not alphabetical order.
    EXPECT_EQ(d.sortedKeys(), (Keys{"c", "a", "b"}));
    EXPECT_EQ(d.reverseSortedKeys(), (Keys{"b", "a", "c"}));
    EXPECT_EQ(d.sortedValues(), (Keys{"3", "1", "2"}));
    EXPECT_EQ(d.reverseSortedValues(), (Keys{"2", "1", "3"}));
    EXPECT_EQ(d.keyAtIndex(0), "c");
    EXPECT_EQ(d.objectAtIndex(2), "2");
    EXPECT_EQ(d.objectForKey("a"), "1");
    // A missing key yields std::nullopt instead of throwing.
    EXPECT_EQ(d.objectForKey("z"), std::nullopt);
    EXPECT_EQ(d.keysAndObjects().size(), 3u);

    // allKeys is sorted before the comparison because the test makes no claim about its order.
    auto all = d.allKeys();
    std::sort(all.begin(), all.end());
    EXPECT_EQ(all, (Keys{"a", "b", "c"}));

    Keys walked(d.keyEnumerator().begin(), d.keyEnumerator().end());
    EXPECT_EQ(walked, (Keys{"c", "a", "b"}));
    Keys reversed(d.reverseKeyEnumerator().begin(), d.reverseKeyEnumerator().end());
    EXPECT_EQ(reversed, (Keys{"b", "a", "c"}));
}

TEST(PZOrderedDictionary, UpdatingAKeyMovesItOnlyWhenAsked) {
    Dict d = cab();
    // Without the flag, updating "a" only changes its value and keeps it at position 1.
    d.setObject("10", "a");
    EXPECT_EQ(d.sortedKeys(), (Keys{"c", "a", "b"}));
    EXPECT_EQ(d.objectForKey("a"), "10");

    d.setMoveToLastWhenUpdateValue(true);
    // With the flag set, the same kind of update moves "a" to the end: c, a, b becomes c, b, a.
    d.setObject("11", "a");
    EXPECT_EQ(d.sortedKeys(), (Keys{"c", "b", "a"}));
    EXPECT_EQ(d.objectAtIndex(2), "11");

    // Writing by position replaces the value of "c" at 0 without moving it, even with the flag
    // set.
    d.setObjectAtIndex("x", 0);
    EXPECT_EQ(d.sortedKeys(), (Keys{"c", "b", "a"}));
    EXPECT_EQ(d.objectForKey("c"), "x");
    EXPECT_EQ(d.count(), 3u);
}

TEST(PZOrderedDictionary, InsertAndRemove) {
    Dict d = cab();
    // Inserting an existing key first takes it out of position 2, then places it at 0: c, a, b
    // becomes b, c, a.
    d.insertObject("new", "b", 0);  // an existing key moves
    EXPECT_EQ(d.sortedKeys(), (Keys{"b", "c", "a"}));
    EXPECT_EQ(d.objectForKey("b"), "new");
    // Position 3 equals the count, so "d" is appended; "e" at 1 then gives b, e, c, a, d.
    d.insertObject("4", "d", 3);  // the count appends
    d.insertObject("5", "e", 1);
    EXPECT_EQ(d.sortedKeys(), (Keys{"b", "e", "c", "a", "d"}));

    // Removing an absent key changes nothing, so the count stays 5.
    d.removeObjectForKey("zz");
    EXPECT_EQ(d.count(), 5u);
    d.removeObjectForKey("c");
    // After "c" is removed the order is b, e, a, d, and removing position 0 drops "b".
    d.removeObjectAtIndex(0);
    EXPECT_EQ(d.sortedKeys(), (Keys{"e", "a", "d"}));
    EXPECT_EQ(d.objectForKey("b"), std::nullopt);
    EXPECT_EQ(d.keysAndObjects().size(), 3u);

    d.removeAllObjects();
    EXPECT_EQ(d.count(), 0u);
    // dictionary() exposes the lookup map, which must empty together with the key order.
    EXPECT_TRUE(d.dictionary().empty());
}

// A key read from the dictionary's own key list and handed back must survive the list
// changing under it; the long keys put the text on the heap, where a dangling reference shows.
TEST(PZOrderedDictionary, KeyReadFromTheDictionaryCanBeHandedBack) {
    const std::string pad(40, 'x');
    const std::string a = "a" + pad, b = "b" + pad, c = "c" + pad;
    struct Case {
        const char* what;
        std::function<void(Dict&)> change;
        Keys expected;
    };
    // Each row passes a reference returned by keyAtIndex into a call that moves that same key, so
    // the key text must still be readable after its old slot is erased. For "move to front", c at
    // 2 goes to 0, giving c, a, b. For "move to end", a at 0 goes to 2, which is the count after
    // removal, giving b, c, a.
    const std::vector<Case> cases = {
        {"move to last", [](Dict& d) { d.setObject("new", d.keyAtIndex(0)); }, {b, c, a}},
        {"move to front", [](Dict& d) { d.insertObject("new", d.keyAtIndex(2), 0); }, {c, a, b}},
        {"move to end", [](Dict& d) { d.insertObject("new", d.keyAtIndex(0), 2); }, {b, c, a}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        Dict d;
        d.setMoveToLastWhenUpdateValue(true);
        d.setObject("1", a);
        d.setObject("2", b);
        d.setObject("3", c);
        row.change(d);
        EXPECT_EQ(d.sortedKeys(), row.expected);
        EXPECT_EQ(d.count(), 3u);
        EXPECT_EQ(d.keysAndObjects().size(), 3u);
        // Every expected key must still find its object, which shows that the map and the order
        // agree after the move.
        for (const std::string& key : row.expected) EXPECT_TRUE(d.objectForKey(key)) << key;
    }
}

TEST(PZOrderedDictionary, PositionsOutOfRangeAreReportedNotUndefined) {
    Dict d = cab();
    EXPECT_THROW(d.keyAtIndex(3), std::out_of_range);
    EXPECT_THROW(d.objectAtIndex(3), std::out_of_range);
    EXPECT_THROW(d.setObjectAtIndex("x", 3), std::out_of_range);
    EXPECT_THROW(d.removeObjectAtIndex(3), std::out_of_range);
    // Position 4 is beyond the count of 3, so inserting a new key there throws.
    EXPECT_THROW(d.insertObject("x", "new", 4), std::out_of_range);
    EXPECT_THROW(d.insertObject("x", "a", 3), std::out_of_range);  // 2 keys left after removal
    EXPECT_EQ(d.sortedKeys(), (Keys{"c", "a", "b"}));              // and nothing changed
    EXPECT_EQ(d.objectForKey("a"), "1");
}

TEST(PZOrderedDictionary, BuildingFromLists) {
    // The result is empty on failure and is tested before it is dereferenced.
    auto made = Dict::initWithKeysAndObjects({{"k1", "o1"}, {"k2", "o2"}});
    ASSERT_TRUE(made);
    EXPECT_EQ(made->sortedKeys(), (Keys{"k1", "k2"}));
    EXPECT_EQ(made->objectForKey("k2"), "o2");

    // A duplicate key, or an entry without an object, fails the whole build.
    EXPECT_FALSE(Dict::initWithKeysAndObjects({{"k1", "o1"}, {"k1", "o2"}}));
    EXPECT_FALSE(Dict::initWithKeysAndObjects({{"k1", "o1"}, {"k2", std::nullopt}}));
    // An empty list is valid and gives an empty dictionary.
    auto empty = Dict::initWithKeysAndObjects({});
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->count(), 0u);

    // The order is given apart from the entries: keys b, a give values 2, 1.
    auto sorted = Dict::initWithSortedKeys({"b", "a"}, {{"a", "1"}, {"b", "2"}});
    ASSERT_TRUE(sorted);
    EXPECT_EQ(sorted->sortedValues(), (Keys{"2", "1"}));
    // Fewer order keys than entries fails.
    EXPECT_FALSE(Dict::initWithSortedKeys({"a"}, {{"a", "1"}, {"b", "2"}}));
    // Same counts but keys that do not match the entries would leave positions without objects.
    EXPECT_FALSE(Dict::initWithSortedKeys({"a", "c"}, {{"a", "1"}, {"b", "2"}}));
    // Counts match, but a repeated key in the order still fails.
    EXPECT_FALSE(Dict::initWithSortedKeys({"a", "a"}, {{"a", "1"}, {"b", "2"}}));
}

TEST(PZOrderedDictionary, WalksWithPositionsAndStop) {
    Dict d = cab();
    std::vector<std::pair<std::string, size_t>> seen;
    // Reverse enumeration reports each entry's own position, so the indices count down 2, 1, 0.
    d.reverseEnumerateKeysAndObjectsUsingBlock([&](const std::string& key, const std::string&,
                                                   size_t i, bool&) { seen.emplace_back(key, i); });
    EXPECT_EQ(seen, (std::vector<std::pair<std::string, size_t>>{{"b", 2}, {"a", 1}, {"c", 0}}));

    seen.clear();
    d.enumerateKeysAndObjectsUsingBlock(
        [&](const std::string& key, const std::string& object, size_t i, bool& stop) {
            seen.emplace_back(key + object, i);
            // Setting stop on "a" still records "a" but ends the walk before "b".
            stop = key == "a";
        });
    EXPECT_EQ(seen, (std::vector<std::pair<std::string, size_t>>{{"c3", 0}, {"a1", 1}}));
}

TEST(PZOrderedDictionary, DescriptionText) {
    // An empty dictionary still prints its braces, on two lines.
    EXPECT_EQ(Dict().description(), "{\n}");

    Dict d;
    d.setObject("1", "a");
    d.setObject("x", "b");
    EXPECT_EQ(d.description(), "{\n\t[0] a = 1;\n\t[1] b = x;\n}");
    // The second argument is an indent level: level 1 adds one tab before every line, the braces
    // included.
    EXPECT_EQ(d.descriptionWithLocale(std::nullopt, 1), "\t{\n\t\t[0] a = 1;\n\t\t[1] b = x;\n\t}");

    // Nested dictionaries indent one level deeper; other values print plainly.
    using Nested = PZOrderedDictionary<std::string, std::shared_ptr<Dict>>;
    Nested outer;
    auto inner = std::make_shared<Dict>();
    inner->setObject("v", "k");
    // A nested dictionary is described one level deeper: its brace follows "= " after a tab, and
    // its entries get two tabs. A null pointer prints as (null).
    outer.setObject(inner, "in");
    outer.setObject(nullptr, "none");
    EXPECT_EQ(outer.description(),
              "{\n\t[0] in = \t{\n\t\t[0] k = v;\n\t};\n\t[1] none = (null);\n}");

    PZOrderedDictionary<int, nlohmann::json> mixed;
    mixed.setObject("text", 7);
    mixed.setObject(nlohmann::json{{"n", 1.5}}, 8);
    // JSON objects print in compact form, while a string value prints without quotes.
    EXPECT_EQ(mixed.description(), "{\n\t[0] 7 = text;\n\t[1] 8 = {\"n\":1.5};\n}");
}

TEST(PZOrderedDictionary, MutableCopyIsIndependent) {
    Dict d = cab();
    d.setMoveToLastWhenUpdateValue(true);
    // The copy carries the move-to-last flag as well as the entries.
    Dict copy = d.mutableCopy();
    EXPECT_TRUE(copy.moveToLastWhenUpdateValue());
    // With the copied flag, "c" moves last: a, b, c, then b, c after removing "a", then b, c, z.
    // The source keeps c, a, b and the old value "3".
    copy.setObject("9", "c");
    copy.removeObjectForKey("a");
    copy.setObject("z", "z");
    EXPECT_EQ(copy.sortedKeys(), (Keys{"b", "c", "z"}));
    EXPECT_EQ(d.sortedKeys(), (Keys{"c", "a", "b"}));
    EXPECT_EQ(d.objectForKey("c"), "3");
}

}  // namespace
}  // namespace mivora

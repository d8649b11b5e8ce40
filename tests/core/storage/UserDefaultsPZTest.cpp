#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/storage/Paths.h"
#include "core/storage/UserDefaultsPZ.h"
#include "support/TempHome.h"

namespace mivora {
namespace {

using nlohmann::json;

TEST(UserDefaultsPZ, ReadWithClassKeepsMatchingValuesAndReplacesOthers) {
    test::TempHome home;
    UserDefaults d("helpers", Paths::configFolder());
    pz::pz_write(json(5), "count", d);
    pz::pz_write(json(true), "flag", d);
    pz::pz_write(json("text"), "name", d);

    // A stored number where text is asked for is replaced by the default, on disk too.
    EXPECT_EQ(pz::pz_read("count", json("fallback"), pz::ValueClass::String, d), json("fallback"));
    EXPECT_EQ(UserDefaults("helpers", Paths::configFolder()).objectForKey("count"),
              json("fallback"));

    EXPECT_EQ(pz::pz_read("name", json("other"), pz::ValueClass::String, d), json("text"));
    // A boolean is a kind of number, as it is in the settings store.
    EXPECT_EQ(pz::pz_read("flag", json(0), pz::ValueClass::Number, d), json(true));
    EXPECT_EQ(pz::pz_read("flag", json(0), pz::ValueClass::Any, d), json(true));
    EXPECT_EQ(pz::pz_read("missing", json::array(), pz::ValueClass::Array, d), json::array());
    EXPECT_EQ(d.objectForKey("missing"), json::array());

    // An empty default removes the key.
    EXPECT_FALSE(pz::pz_read("name", std::nullopt, pz::ValueClass::Data, d));
    EXPECT_FALSE(d.hasKey("name"));
}

// While the settings file cannot be read, a fallback is answered but not stored: stored, it would
// stand over the user's own value once the file is read again and a change is written.
TEST(UserDefaultsPZ, FallbacksOfAnUnreadFileAreNotStored) {
    test::TempHome home;
    const auto folder = Paths::configFolder();
    const auto file = folder / "prefs.json";
    std::filesystem::create_directories(file);  // a folder where the file should be
    UserDefaults d("prefs", folder);
    ASSERT_TRUE(d.fileUnread());
    EXPECT_EQ(pz::pz_read("count", json(1), pz::ValueClass::Number, d), json(1));
    EXPECT_FALSE(pz::pz_read("name", std::nullopt, pz::ValueClass::String, d));

    std::filesystem::remove(file);
    std::ofstream(file) << R"({"count": 7, "name": "mine"})";
    d.setObject("changed", "other");  // reads the file again, then writes
    UserDefaults reopened("prefs", folder);
    EXPECT_EQ(reopened.objectForKey("count"), json(7));
    EXPECT_EQ(reopened.objectForKey("name"), json("mine"));
    EXPECT_EQ(reopened.objectForKey("other"), json("changed"));
}

TEST(UserDefaultsPZ, ClassTable) {
    const json data = json::binary({1, 2});
    const struct {
        json value;
        pz::ValueClass valueClass;
        bool kind;
    } cases[] = {
        {json(1.5), pz::ValueClass::Number, true},
        {json(1), pz::ValueClass::Boolean, false},
        {json(false), pz::ValueClass::Boolean, true},
        {json("1"), pz::ValueClass::Number, false},
        {json::object(), pz::ValueClass::Dictionary, true},
        {json::object(), pz::ValueClass::Array, false},
        {data, pz::ValueClass::Data, true},
        {data, pz::ValueClass::String, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(pz::isKindOfClass(c.value, c.valueClass), c.kind) << c.value.dump();
    }
}

TEST(UserDefaultsPZ, WriteEmptyRemovesAndReadAnswersStoredValue) {
    test::TempHome home;
    UserDefaults d("helpers", Paths::configFolder());
    pz::pz_write(json(""), "empty", d);
    EXPECT_EQ(pz::pz_read("empty", d), json(""));
    pz::pz_write(std::nullopt, "empty", d);
    EXPECT_FALSE(pz::pz_read("empty", d));
}

}  // namespace
}  // namespace mivora

#include "profiles/MKeyManager.h"
#include "profiles/ProfileFixture.h"

namespace mivora {
namespace {

using nlohmann::json;
using Getter = int32_t (MKeyManager::*)();
using Setter = void (MKeyManager::*)(int32_t);

struct KeyRow {
    const char* name;
    Getter get;
    Setter set;
    const char* settingsKey;
    int32_t profileDefault;  // on the profile written by the fixture below
};

// Every getter reads its own key and its own profile default: a swapped pair shows here.
const KeyRow kKeys[] = {
    {"mKeyShort", &MKeyManager::mKeyShort, &MKeyManager::setMKeyShort, "MKeyShortIndexKey", 11},
    {"mKeyLong", &MKeyManager::mKeyLong, &MKeyManager::setMKeyLong, "MKeyLongIndexKey", 12},
    {"aiKeyShort", &MKeyManager::aiKeyShort, &MKeyManager::setAiKeyShort, "AiKeyShortIndexKey", 13},
    {"aiKeyLong", &MKeyManager::aiKeyLong, &MKeyManager::setAiKeyLong, "AiKeyLongIndexKey", 14},
    {"voiceKeyShort", &MKeyManager::voiceKeyShort, &MKeyManager::setVoiceKeyShort,
     "VoiceKeyShortIndexKey", 15},
    {"voiceKeyLong", &MKeyManager::voiceKeyLong, &MKeyManager::setVoiceKeyLong,
     "VoiceKeyLongIndexKey", 8},
    {"trKeyShort", &MKeyManager::trKeyShort, &MKeyManager::setTrKeyShort, "TrKeyShortIndexKey", 17},
    {"trKeyLong", &MKeyManager::trKeyLong, &MKeyManager::setTrKeyLong, "TrKeyLongIndexKey", 18},
};

class MKeyManagerTest : public test::ProfileFixture {
  protected:
    void writeFullProfile() {
        writeProfile(
            "05.Full",
            {{"buttons",
              {{{"name", "m_key"}, {"short_default", 11}, {"long_default", 12}},
               {{"name", "ai_key"}, {"short_default", 13}, {"long_default", 14}},
               {{"name", "voice_key"}, {"short_default", 15}, {"long_default", 8}},
               {{"name", "translate_key"}, {"short_default", 17}, {"long_default", 18}}}}});
        writeProfile("06.MOnly", {{"buttons", {{{"name", "m_key"}, {"short_default", 3}}}}});
    }
    UserDefaults reread() { return UserDefaults("standard", home.root() / "config"); }
};

TEST_F(MKeyManagerTest, EachKeyAnswersTheProfileDefaultUntilAChoiceIsStored) {
    writeFullProfile();
    load(5);
    MKeyManager keys(defaults, store, "engine.test");
    for (const auto& row : kKeys) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ((keys.*row.get)(), row.profileDefault);
        (keys.*row.set)(40);
        EXPECT_EQ((keys.*row.get)(), 40);
        EXPECT_EQ(reread().integerForKey(row.settingsKey), 40);
        // -1 is stored as an unsigned number and still reads back as -1.
        (keys.*row.set)(-1);
        EXPECT_EQ((keys.*row.get)(), -1);
        EXPECT_TRUE(reread().objectForKey(row.settingsKey)->is_number_unsigned());
    }
}

TEST_F(MKeyManagerTest, DefaultsWhenTheProfileLacksTheKey) {
    writeFullProfile();
    load(6);
    MKeyManager keys(defaults, store, "engine.test");
    // Built-in defaults: dictation, OCR, the home window's AI tab, voice translation.
    EXPECT_EQ(keys.mKeyShort(), 3);
    EXPECT_EQ(keys.mKeyLong(), 0);  // the entry has no long press member
    EXPECT_EQ(keys.voiceKeyLong(), 7);
    EXPECT_EQ(keys.voiceKeyShort(), 7);
    EXPECT_EQ(keys.aiKeyShort(), 21);
    EXPECT_EQ(keys.aiKeyLong(), 7);
    EXPECT_EQ(keys.trKeyShort(), -1);  // the dispatcher's screen-region OCR
    EXPECT_EQ(keys.trKeyLong(), 8);
}

// Reading a key on a profile without that key keeps the user's choice (the profile store never
// drops stored choices).
TEST_F(MKeyManagerTest, ChoicesSurviveAModelWithoutTheKey) {
    writeFullProfile();
    load(6);
    MKeyManager keys(defaults, store, "engine.test");
    keys.setVoiceKeyLong(16);
    keys.setAiKeyShort(5);
    keys.voiceKeyShort();
    keys.aiKeyLong();
    EXPECT_EQ(keys.voiceKeyLong(), 16);
    EXPECT_EQ(keys.aiKeyShort(), 5);
    EXPECT_EQ(reread().integerForKey("VoiceKeyLongIndexKey"), 16);
    EXPECT_EQ(reread().integerForKey("AiKeyShortIndexKey"), 5);

    load(5);  // a choice applies to the next read, whatever model is connected
    EXPECT_EQ(keys.voiceKeyLong(), 16);
}

TEST_F(MKeyManagerTest, TextsAreReadOnceAndWrittenThrough) {
    {
        MKeyManager keys(defaults, store, "engine.test");
        EXPECT_EQ(keys.type(), 7);
        EXPECT_EQ(keys.openUrl(), "");
        EXPECT_EQ(keys.mKey_searchEngine(), "engine.test");
        EXPECT_EQ(keys.fileUrl(), "");
        keys.setType(3);
        keys.setOpenUrl("https://a.test/");
        keys.setMKey_searchEngine("");
        keys.setFileUrl("/home/u/file.txt");
        EXPECT_EQ(keys.mKey_searchEngine(), "");
    }
    EXPECT_EQ(reread().integerForKey("MKeyIndexKey"), 3);
    EXPECT_EQ(reread().stringForKey("openUrlKey"), "https://a.test/");
    EXPECT_EQ(reread().stringForKey("MKeysearchEngineKey"), "");
    EXPECT_EQ(reread().stringForKey("FileUrlIndexKey"), "/home/u/file.txt");

    MKeyManager keys(defaults, store, "engine.test");
    defaults.setObject("https://later.test/", "openUrlKey");  // not seen until the next launch
    EXPECT_EQ(keys.type(), 3);
    EXPECT_EQ(keys.openUrl(), "https://a.test/");
    EXPECT_EQ(keys.mKey_searchEngine(), "");  // a stored empty engine stays empty
    EXPECT_EQ(keys.fileUrl(), "/home/u/file.txt");
}

// Stored codes come from older writers and hand-edited files too: each form reads through the
// range-checked reader, and nothing out of range is cast blindly.
TEST_F(MKeyManagerTest, StoredCodesOfEveryFormReadWithinRange) {
    writeFullProfile();
    load(5);
    MKeyManager keys(defaults, store, "engine.test");
    struct Case {
        json stored;
        int32_t read;
    } cases[] = {
        {json(uint64_t{18446744073709551615u}), -1},  // this store's own form of -1
        {4294967295.0, -1},                           // a 32-bit writer's -1, as a float
        {json(uint64_t{4294967295u}), -1},
        {-1.0, -1},
        {9.0, 9},
        {"23", 23},
        {1e300, 0},
        {-1e300, 0},
        {1e10, 0},
        {"12abc", 0},
        {"abc", 0},
        {json::array(), 0},
    };
    for (const auto& c : cases) {
        defaults.setObject(c.stored, "VoiceKeyShortIndexKey");
        EXPECT_EQ(keys.voiceKeyShort(), c.read) << c.stored.dump();
    }
}

}  // namespace
}  // namespace mivora

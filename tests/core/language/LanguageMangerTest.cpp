/*
 * Tests LanguageManger, a settings store over user defaults, through the fixture's collaborators:
 * a profile lookup, a resources folder of language JSON files, the preferred system languages and
 * a main-thread check. Some settings are read from defaults on every get and fall back to the
 * profile or the interface text when their key is absent. Others are read once and then kept in
 * memory. Reads on a worker thread must answer what the main thread last resolved and never call
 * the profile. The remaining tests cover the language lists and translation tables from resources,
 * interface code mapping, translation of Chinese texts and stored values of the wrong kind.
 */
#include <atomic>
#include <thread>

#include "core/language/LanguageFixture.h"

namespace mivora {
namespace {

using nlohmann::json;
using test::LanguageFixture;
using Getter = std::string (LanguageManger::*)() const;
using Setter = void (LanguageManger::*)(const std::optional<std::string>&);

// One row per profile-backed setting: getter and setter as member pointers, the defaults key, and
// the profile name the getter falls back to.
struct ProfileBacked {
    Getter get;
    Setter set;
    const char* key;
    const char* profileName;
};

const ProfileBacked kProfileBacked[] = {
    {&LanguageManger::audioLanguage, &LanguageManger::setAudioLanguage, "audioLanguageIndexKey",
     "asr_languageAndAccent"},
    {&LanguageManger::audioToLanguage, &LanguageManger::setAudioToLanguage,
     "audioToLanguageIndexKey", "translation_toLanguage"},
    {&LanguageManger::tranToLanguage, &LanguageManger::setTranToLanguage, "tranToLanguageIndexKey",
     "getword_tranToLanguage"},
    {&LanguageManger::orcToLanguage, &LanguageManger::setOrcToLanguage, "orcToLanguageIndexKey",
     "snapshot_tranToLanguage"},
    {&LanguageManger::searchEngine, &LanguageManger::setSearchEngine, "searchEngineIndexKey",
     "search_engine"},
};

// TEST_F needs a fixture name of its own, so this subclass adds nothing.
class LanguageMangerTest : public LanguageFixture {};

TEST_F(LanguageMangerTest, ProfileFallbacksApplyOnlyToAbsentKeys) {
    auto store = make();
    for (const auto& row : kProfileBacked) {
        SCOPED_TRACE(row.key);
        // With nothing stored, each getter answers the fixture profile's value; audioLanguage, for
        // example, gives "main".
        EXPECT_EQ((*store.*row.get)(), profile[row.profileName]);

        (*store.*row.set)("");  // an empty choice is a choice
        EXPECT_EQ((*store.*row.get)(), "");
        // onDisk reads through a separate UserDefaults, so this also shows the setter wrote
        // through to disk.
        EXPECT_EQ(onDisk(row.key), json(""));

        (*store.*row.set)("xx");
        EXPECT_EQ((*store.*row.get)(), "xx");
        EXPECT_EQ(onDisk(row.key), json("xx"));

        (*store.*row.set)(std::nullopt);  // removing the key brings the fallback back
        EXPECT_FALSE(onDisk(row.key));
        profile[row.profileName] = "changed";  // the answer follows the connected model
        // A get on the main thread asks the profile again, so the changed value appears at once.
        EXPECT_EQ((*store.*row.get)(), "changed");
    }
}

TEST_F(LanguageMangerTest, OtherEveryGetSettings) {
    auto store = make();
    // The source language falls back to the interface text for "automatic".
    EXPECT_EQ(store->tranFromLanguage(), "自动");
    store->setUiLanguageCode("en");
    // The fallback is translated on each read, so switching the interface to "en" turns it into
    // "Auto".
    EXPECT_EQ(store->tranFromLanguage(), "Auto");
    store->setTranFromLanguage("de");
    EXPECT_EQ(store->tranFromLanguage(), "de");
    EXPECT_EQ(onDisk("tranFromLanguageIndexKey"), json("de"));

    // The interface code falls back to the first preferred system language.
    store->setUiLanguageCode(std::nullopt);
    // preferred is read through the fixture's lambda at call time, so changing it after make still
    // takes effect.
    preferred = {"de-DE", "en"};
    EXPECT_EQ(store->uiLanguageCode(), "de-DE");
    store->setUiLanguageCode("cht");
    EXPECT_EQ(onDisk("uiLanguageCodeIndexKey"), json("cht"));
    EXPECT_EQ(store->uiLanguageCode(), "cht");

    EXPECT_FALSE(store->typingeEnter());
    store->setTypingeEnter(true);
    EXPECT_EQ(onDisk("typingeEnterIndexKey"), json(true));
    // A value written to the defaults directly, outside the store, is seen by the next get.
    defaults.setObject(false, "typingeEnterIndexKey");  // read on every get
    EXPECT_FALSE(store->typingeEnter());
}

TEST_F(LanguageMangerTest, OnceSettingsDefaultsStoredValuesAndSetters) {
    preferred = {"ja-JP"};
    {
        auto store = make();
        // With no stored value, the index comes from the system language ja-JP and gives 4.
        EXPECT_EQ(store->uiLanguageIndex(), 4u);  // from the system language when unset
        EXPECT_EQ(store->regionIndex(), 1u);
        EXPECT_EQ(store->orcFromLanguage(), "auto");
        EXPECT_FALSE(store->transOpen());
        EXPECT_FALSE(store->bootUpSwitch());
        EXPECT_EQ(store->outMode(), 0);
        EXPECT_TRUE(store->enablePtt());
        EXPECT_TRUE(store->enableOpenUrl());
        EXPECT_FALSE(store->dialogMode());
        EXPECT_FALSE(defaults.hasKey("uiLanguageIndexKey"));  // the default is not stored

        store->setUiLanguageIndex(6);
        store->setRegionIndex(3);
        store->setOrcFromLanguage("en");
        store->setTransOpen(true);
        store->setBootUpSwitch(true);
        // A negative outMode is stored and read back as it is.
        store->setOutMode(-2);
        store->setEnablePtt(false);
        store->setEnableOpenUrl(false);
        store->setDialogMode(true);
        EXPECT_EQ(store->outMode(), -2);
        EXPECT_TRUE(store->dialogMode());
    }
    const struct {
        const char* key;
        json value;
    } stored[] = {{"uiLanguageIndexKey", 6},         {"regionIndexxKey", 3},
                  {"orcFromLanguageIndexKey", "en"}, {"transOpenIndexKey", true},
                  {"bootUpSwitchIndexKey", true},    {"outModeIndexKey", -2},
                  {"enablePttIndexKey", false},      {"enableOpenUrlIndexKey", false},
                  {"dialogModeIndexKey", true}};
    for (const auto& row : stored) EXPECT_EQ(onDisk(row.key), row.value) << row.key;

    // Read once: a later change outside the setters is not seen by the living instance.
    auto store = make();
    // This change comes after make, so the living store keeps the 3 it already holds.
    defaults.setObject(9, "regionIndexxKey");
    EXPECT_EQ(store->uiLanguageIndex(), 6u);
    EXPECT_EQ(store->regionIndex(), 3u);
    EXPECT_EQ(store->orcFromLanguage(), "en");
    EXPECT_TRUE(store->transOpen());
    EXPECT_TRUE(store->bootUpSwitch());
    EXPECT_EQ(store->outMode(), -2);
    EXPECT_FALSE(store->enablePtt());
    EXPECT_FALSE(store->enableOpenUrl());
    EXPECT_TRUE(store->dialogMode());
}

// The profile store is main-thread only: a read on the audio thread answers what the main
// thread last resolved and never calls into the profile.
TEST_F(LanguageMangerTest, WorkerThreadReadsNeverTouchTheProfile) {
    auto store = make();
    const auto main = std::this_thread::get_id();
    profile["asr_languageAndAccent"] = "yueyu";
    // A main-thread read resolves the profile value and keeps it for other threads.
    EXPECT_EQ(store->audioLanguage(), "yueyu");
    profile["asr_languageAndAccent"] = "lmz";  // another model, not resolved on main yet

    std::string fromWorker, searchFromWorker;
    profileCalls.clear();
    std::thread worker([&] {
        fromWorker = store->audioLanguage();
        searchFromWorker = store->searchEngine();
    });
    worker.join();
    // The worker's reads made no profile calls at all.
    EXPECT_TRUE(profileCalls.empty());
    EXPECT_EQ(fromWorker, "yueyu");
    EXPECT_EQ(searchFromWorker, "https://find.test/?q=");  // resolved when the store was made

    // Re-resolving happens on the main thread, and afterwards the worker sees "lmz".
    store->refreshProfileFallbacks();
    for (const auto& call : profileCalls) EXPECT_EQ(call.thread, main);
    std::thread([&] { fromWorker = store->audioLanguage(); }).join();
    EXPECT_EQ(fromWorker, "lmz");
}

TEST_F(LanguageMangerTest, AsrLanguageTypeByPositionInTheDictationList) {
    auto store = make();
    // The list must be longer than 26 because the type changes between positions 25 (type 1) and
    // 26 (type 0).
    const auto list = store->getLanguageDicListWith(2);
    ASSERT_TRUE(list && list->size() > 26);
    const struct {
        std::string code;
        int64_t type;
    } cases[] = {
        {"en", 0},
        {"english", 0},
        {"en_us", 0},
        {"not-a-code", 1},  // counts as position 0
        {(*list)[25]["value"].get<std::string>(), 1},
        {(*list)[26]["value"].get<std::string>(), 0},
        {"main", 1},
        {"yueyu", 1},
    };
    for (const auto& c : cases) {
        store->setAudioLanguage(c.code);
        EXPECT_EQ(store->getASRLanguageType(), c.type) << c.code;
    }
}

TEST_F(LanguageMangerTest, InterfaceLanguageCodes) {
    const struct {
        const char* code;
        const char* tables;
        const char* pages;
    } cases[] = {
        {"zh", "zh-Hans", "zh"},
        {"zh-Hans-CN", "zh-Hans", "zh"},
        // Traditional forms are not Simplified Chinese.
        {"zh-Hant", "zh-Hant", "cht"},
        {"zh-Hant-TW", "zh-Hant", "cht"},
        {"zh-TW", "zh-Hant", "cht"},
        {"zh-HK", "zh-Hant", "cht"},
        {"zh-MO", "zh-Hant", "cht"},
        {"cht", "zh-Hant", "cht"},
        {"jp", "ja", "jp"},
        {"vie", "vi", "vie"},
        {"spa", "es", "spa"},
        {"en", "en", "en"},
        {"de-DE", "de-DE", "de-DE"},
        {"", "", ""},
    };
    auto store = make();
    for (const auto& c : cases) {
        store->setUiLanguageCode(c.code);
        // Each code maps to a table name and a page code: "zh-TW", for example, gives "zh-Hant"
        // and "cht", and an empty code maps to empty strings.
        EXPECT_EQ(store->readUILanguageCode(), c.tables) << c.code;
        EXPECT_EQ(store->readWebLanguageCode(), c.pages) << c.code;
    }
}

TEST_F(LanguageMangerTest, TranslationOfChineseTextsFollowsTheInterfaceLanguage) {
    auto store = make();
    const struct {
        const char* code;
        const char* chinese;
        const char* expected;
    } cases[] = {
        {"en", "网络异常", "Network error"},
        {"en-US", "语音搜索", "Voice search"},  // a regional system code uses its language
        {"cht", "语音翻译", "語音翻譯"},
        {"jp", "自动", "自動"},
        {"ja-JP", "自动", "自動"},
        {"de", "英语", "Englisch"},
        {"zh", "网络异常", "网络异常"},
        {"en", "没有这个文字", "没有这个文字"},  // unknown text comes back unchanged
        {"xx", "网络异常", "网络异常"},          // no table for the language
    };
    for (const auto& c : cases) {
        store->setUiLanguageCode(c.code);
        // A regional code uses its language part ("en-US" uses "en"). A text or table that is not
        // found returns the input unchanged.
        EXPECT_EQ(store->codeName(c.chinese), c.expected) << c.code << " " << c.chinese;
    }
}

TEST_F(LanguageMangerTest, ListsWithAndWithoutAnInterfaceTable) {
    // Four entries: one whose text has no key in the "zh" table, and two sharing the value
    // "yueyu".
    const json google = {{"asrLanguages",
                          {{{"text", "普通话"}, {"value", "main"}},
                           {{"text", "火星语"}, {"value", "mars"}},  // no key in the "zh" table
                           {{"text", "粤语"}, {"value", "yueyu"}},
                           {{"text", "粤语2"}, {"value", "yueyu"}}}},
                         {"uiLanguages", json::array()}};
    const json ui = {{"zh", {{"m", "普通话"}, {"c", "粤语"}, {"c2", "粤语2"}}},
                     {"en", {{"m", "Mandarin"}, {"c", "Cantonese"}}}};
    auto store = make(writeResources(google, ui));

    store->setUiLanguageCode("xx");  // no interface table: lists as parsed
    EXPECT_EQ(store->getLanguageDicListWith(2), google["asrLanguages"]);
    // List 5 is the empty uiLanguages array: it gives nothing without an interface table and an
    // empty array with one.
    EXPECT_FALSE(store->getLanguageDicListWith(5));
    EXPECT_FALSE(store->getLanguageDicListWith(3));          // not in the file
    EXPECT_EQ(store->getLanguageName(2, "yueyu"), "粤语2");  // the later entry wins
    // The reverse lookup finds a value by its displayed text.
    EXPECT_EQ(store->getLanguageValue(2, "火星语"), "mars");

    store->setUiLanguageCode("en");
    EXPECT_EQ(store->getLanguageDicListWith(5), json::array());
    // Each text is mapped through the "zh" table's key to the "en" text. "火星语" has no key, so its
    // entry is dropped. The key for "粤语2" has no English text, so that entry's text becomes "".
    EXPECT_EQ(store->getLanguageDicListWith(2), json({{{"text", "Mandarin"}, {"value", "main"}},
                                                      {{"text", "Cantonese"}, {"value", "yueyu"}},
                                                      {{"text", ""}, {"value", "yueyu"}}}));
    EXPECT_EQ(store->getLanguageNameList(2),
              (std::vector<std::string>{"Mandarin", "Cantonese", ""}));
    EXPECT_EQ(store->getLanguageValue(2, "Cantonese"), "yueyu");
    // A text that is not in the list gives an empty value.
    EXPECT_EQ(store->getLanguageValue(2, "nothing"), "");

    // Dropped entries shift positions: "yueyu" is now at 1.
    store->setAudioLanguage("yueyu");
    // The name for "yueyu" comes from the later entry, whose text is ""; with mars dropped,
    // "yueyu" sits at position 1 and gives type 1.
    EXPECT_EQ(store->getAsrLanguageName(), "");  // the later entry has no translation
    EXPECT_EQ(store->getASRLanguageType(), 1);
}

TEST_F(LanguageMangerTest, MissingOrBrokenLanguageFilesGiveNoData) {
    for (const json& google : {json(), json("not an object"), json::array()}) {
        auto store = make(writeResources(google, json()));
        // The same folder is reused on every pass, so files left by the previous pass are removed;
        // when google is null, neither file remains.
        std::filesystem::remove(home.root() / "res" / "ui_language.json");
        if (google.is_null()) std::filesystem::remove(home.root() / "res" / "google_language.json");
        store->setUiLanguageCode("en");
        store->setAudioLanguage(std::nullopt);
        EXPECT_FALSE(store->getLanguageDicListWith(2));
        EXPECT_TRUE(store->getLanguageNameList(3).empty());
        EXPECT_EQ(store->codeName("网络异常"), "网络异常");
        EXPECT_EQ(store->getASRLanguageType(), 1);  // "main" from the profile
        store->setAudioLanguage("en");
        // "en" still gives type 0 without any list, while the name has nothing to come from.
        EXPECT_EQ(store->getASRLanguageType(), 0);
        EXPECT_EQ(store->getAsrLanguageName(), "");
    }
    // A broken file on disk (not JSON at all).
    const auto folder = writeResources(json(), json());
    // Truncated JSON and bytes that are not text both leave no language data, and codeName returns
    // its input.
    std::ofstream(folder / "google_language.json") << "{\"asrLanguages\": [";
    std::ofstream(folder / "ui_language.json") << "\xff\xfe garbage";
    auto store = make(folder);
    EXPECT_FALSE(store->getLocalLanguageData());
    EXPECT_EQ(store->codeName("自动"), "自动");
}

TEST_F(LanguageMangerTest, MemoryOnlyValuesAreNeverStored) {
    auto store = make();
    EXPECT_FALSE(store->accessToken());
    EXPECT_FALSE(store->uiLanguageList());
    store->setAccessToken("token-1");
    store->setUiLanguageList(json::array({{{"lang", "en"}, {"langName", "English"}}}));
    EXPECT_EQ(store->accessToken(), "token-1");
    EXPECT_EQ(store->uiLanguageList()->size(), 1u);
    // Neither value reaches user defaults, which remain an empty object.
    EXPECT_EQ(defaults.dictionaryRepresentation(), json::object());
}

// Settings another version or a hand edit left in the wrong shape read as plain values.
TEST_F(LanguageMangerTest, StoredValuesOfTheWrongKind) {
    defaults.setObject(json::object({{"a", 1}}), "audioLanguageIndexKey");
    defaults.setObject(json::array({1, 2}), "searchEngineIndexKey");
    defaults.setObject(42, "tranToLanguageIndexKey");
    defaults.setObject("abc", "outModeIndexKey");
    defaults.setObject("1", "enablePttIndexKey");
    defaults.setObject(json::array(), "orcFromLanguageIndexKey");
    defaults.setObject(-5, "regionIndexxKey");
    auto store = make();
    // String settings stored as an object or array read as "", a number reads as its text, "abc"
    // reads as outMode 0, and the string "1" leaves enablePtt at its default true. The empty audio
    // language gives type 1.
    EXPECT_EQ(store->audioLanguage(), "");
    EXPECT_EQ(store->searchEngine(), "");
    EXPECT_EQ(store->tranToLanguage(), "42");
    EXPECT_EQ(store->outMode(), 0);
    EXPECT_TRUE(store->enablePtt());
    EXPECT_EQ(store->orcFromLanguage(), "");
    EXPECT_EQ(store->getASRLanguageType(), 1);
}

// The audio thread reads while the main thread writes: no torn values, no profile calls.
TEST_F(LanguageMangerTest, ReadsOnAnotherThreadWhileTheMainThreadWrites) {
    auto store = make();
    std::atomic<bool> stop{false};
    std::atomic<int> badReads{0};
    std::thread reader([&] {
        while (!stop) {
            const auto language = store->audioLanguage();
            // Only the three values the writer sets are accepted, so a torn or half-written string
            // counts as a bad read.
            if (language != "main" && language != "yueyu" && language != "lmz") ++badReads;
            store->enablePtt();
            store->codeName("网络异常");
        }
    });
    for (int i = 0; i < 200; ++i) {
        // Every third pass removes the key, which brings back the profile's "main".
        store->setAudioLanguage(i % 3 == 0   ? std::optional<std::string>()
                                : i % 3 == 1 ? "yueyu"
                                             : "lmz");
        store->setEnablePtt(i % 2 == 0);
        store->setUiLanguageCode(i % 2 ? "en" : "cht");
    }
    stop = true;
    reader.join();
    EXPECT_EQ(badReads, 0);
    // Every profile call made during the run must come from this, the main, thread.
    for (const auto& call : profileCalls) EXPECT_EQ(call.thread, std::this_thread::get_id());
}

}  // namespace
}  // namespace mivora

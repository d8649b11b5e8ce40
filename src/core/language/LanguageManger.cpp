/*
 * Keeps the user's language and app settings on top of a defaults store, and builds language lists
 * from JSON resource files. Flags, indices and the OCR source language are read from the store
 * once, in the constructor, and setters write both the field and the store. Most text settings are
 * read from the store on every get; when they are unset, they fall back to profile answers or the
 * system's preferred languages. Profile answers come from a callback that is only called on the
 * main thread, and other threads read the cached answers. Mutex-guarded memory holds the access
 * token, the lists and the cached ui_language.json. Lists from google_language.json are translated
 * by taking each entry's Chinese text, finding its key in the "zh" table, and looking that key up
 * in the interface language's table.
 */
#include "core/language/LanguageManger.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

#include "core/JsonParse.h"
#include "core/Log.h"
#include "core/language/PWLLocalizedString.h"
#include "core/language/SystemLanguage.h"
#include "core/storage/Paths.h"
#include "core/storage/UserDefaults.h"

namespace mivora {

namespace {

using Json = LanguageManger::Json;

// Each name is the key a setting is saved under in the defaults store. Changing a name makes
// values saved under the old one unreachable.
constexpr const char* kUiLanguageIndexKey = "uiLanguageIndexKey";
constexpr const char* kRegionIndexKey = "regionIndexxKey";
constexpr const char* kOrcFromLanguageKey = "orcFromLanguageIndexKey";
constexpr const char* kTransOpenKey = "transOpenIndexKey";
constexpr const char* kBootUpSwitchKey = "bootUpSwitchIndexKey";
constexpr const char* kOutModeKey = "outModeIndexKey";
constexpr const char* kEnablePttKey = "enablePttIndexKey";
constexpr const char* kEnableOpenUrlKey = "enableOpenUrlIndexKey";
constexpr const char* kDialogModeKey = "dialogModeIndexKey";
constexpr const char* kTypingeEnterKey = "typingeEnterIndexKey";
constexpr const char* kAudioLanguageKey = "audioLanguageIndexKey";
constexpr const char* kAudioToLanguageKey = "audioToLanguageIndexKey";
constexpr const char* kTranFromLanguageKey = "tranFromLanguageIndexKey";
constexpr const char* kTranToLanguageKey = "tranToLanguageIndexKey";
constexpr const char* kOrcToLanguageKey = "orcToLanguageIndexKey";
constexpr const char* kSearchEngineKey = "searchEngineIndexKey";
constexpr const char* kUiLanguageCodeKey = "uiLanguageCodeIndexKey";

// The profile settings that stand in for unset user choices.
constexpr const char* kProfileSettings[] = {"asr_languageAndAccent", "translation_toLanguage",
                                            "getword_tranToLanguage", "snapshot_tranToLanguage",
                                            "search_engine"};

// Returns no value when the file cannot be opened. Otherwise it reads the whole file as bytes and
// hands it to JsonParse::parse.
std::optional<Json> readJsonFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return JsonParse::parse(data);
}

// A stored setting as text: numbers give their decimal text, other kinds the empty text.
std::string asText(const Json& value) {
    if (value.is_string()) return value.get<std::string>();
    if (value.is_number() || value.is_boolean()) return value.dump();
    return "";
}

// Returns "" when the entry is not an object or lacks the member.
std::string memberText(const Json& entry, const char* name) {
    if (!entry.is_object()) return "";
    auto it = entry.find(name);
    return it == entry.end() ? "" : asText(*it);
}

// Numbers 1 to 4 name arrays in google_language.json. Any other number gives nullptr, so no list
// is read for it.
const char* listName(int32_t listNumber) {
    switch (listNumber) {
        case 1:
            return "uiLanguages";
        case 2:
            return "asrLanguages";
        case 3:
            return "transToLanguage";
        case 4:
            return "transFromLanguage";
        default:
            return nullptr;
    }
}

// The first key (in key order) of the dictionary whose value is the text.
std::optional<std::string> keyForText(const Json& dictionary, const std::string& text) {
    if (!dictionary.is_object()) return std::nullopt;
    for (auto it = dictionary.begin(); it != dictionary.end(); ++it)
        if (it.value().is_string() && it.value().get<std::string>() == text) return it.key();
    return std::nullopt;
}

bool contains(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

}  // namespace

bool LanguageManger::onProcessMainThread() {
    // On Linux the main thread's tid equals the process id.
    return static_cast<pid_t>(syscall(SYS_gettid)) == getpid();
}

LanguageManger::LanguageManger(Collaborators c)
    : defaults_(c.defaults),
      profile_(std::move(c.profile)),
      resources_(std::move(c.resources)),
      preferredLanguages_(std::move(c.preferredLanguages)),
      isMainThread_(std::move(c.isMainThread)) {
    // An empty callback is replaced by the system source, so every later call can invoke these
    // callbacks without checking them.
    if (!preferredLanguages_)
        preferredLanguages_ = [] { return SystemLanguage::preferredLanguages(); };
    if (!isMainThread_) isMainThread_ = &LanguageManger::onProcessMainThread;

    // If no index was ever stored, one is derived from the preferred languages through
    // PWLLocalizedString.
    if (defaults_.hasKey(kUiLanguageIndexKey))
        uiLanguageIndex_ = static_cast<uint64_t>(defaults_.integerForKey(kUiLanguageIndexKey));
    else
        uiLanguageIndex_ =
            static_cast<uint64_t>(PWLLocalizedString::pwlLocalizedInt(preferredLanguages_()));
    // The region index and the flags below keep their initial values when their keys are absent.
    if (defaults_.hasKey(kRegionIndexKey))
        regionIndex_ = static_cast<uint64_t>(defaults_.integerForKey(kRegionIndexKey));
    // Loaded only here. orcFromLanguage() never reads the store again.
    if (auto stored = defaults_.objectForKey(kOrcFromLanguageKey))
        orcFromLanguage_ = asText(*stored);
    auto flag = [this](const char* key, std::atomic<bool>& field) {
        if (defaults_.hasKey(key)) field = defaults_.boolForKey(key);
    };
    flag(kTransOpenKey, transOpen_);
    flag(kBootUpSwitchKey, bootUpSwitch_);
    flag(kEnablePttKey, enablePtt_);
    flag(kEnableOpenUrlKey, enableOpenUrl_);
    flag(kDialogModeKey, dialogMode_);
    if (defaults_.hasKey(kOutModeKey))
        outMode_ = static_cast<int32_t>(defaults_.integerForKey(kOutModeKey));

    // A manager built off the main thread starts with an empty profile cache, and stays so until
    // refreshProfileFallbacks runs on the main thread.
    if (isMainThread_()) refreshProfileFallbacks();
}

// ---- profile fallbacks --------------------------------------------------------------------

void LanguageManger::refreshProfileFallbacks() {
    // Does nothing off the main thread, because only the main thread may call the profile
    // callback.
    if (!isMainThread_()) return;
    for (const char* name : kProfileSettings) profileFallback(name);
}

std::string LanguageManger::profileFallback(const std::string& settingName) const {
    // The main thread asks the profile, calls it outside the lock, and caches the answer even when
    // it is empty.
    if (isMainThread_()) {
        std::string answer = profile_ ? profile_(settingName).value_or("") : "";
        std::lock_guard<std::mutex> lock(mutex_);
        profileAnswers_[settingName] = answer;
        return answer;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = profileAnswers_.find(settingName);
    // Off the main thread, a setting the main thread never asked for gives "". For example,
    // "search_engine" requested by a worker before any main-thread refresh gives "".
    return it == profileAnswers_.end() ? "" : it->second;
}

std::string LanguageManger::textSetting(const char* key,
                                        const std::function<std::string()>& fallback) const {
    // Any stored value wins over the fallback, whatever its kind. A stored number 2 gives "2", and
    // a stored array gives "". The fallback runs only when the key is absent.
    if (auto stored = defaults_.objectForKey(key)) return asText(*stored);
    return fallback();
}

void LanguageManger::storeText(const char* key, const std::optional<std::string>& value) {
    // An absent value removes the key, so the next get uses the fallback again.
    userDefaultSave(key, value ? std::optional<Json>(*value) : std::nullopt);
}

void LanguageManger::storeNumber(const char* key, const Json& value) {
    userDefaultSave(key, value);
}

void LanguageManger::userDefaultSave(const std::string& key, const std::optional<Json>& value) {
    if (value)
        defaults_.setObject(*value, key);
    else
        defaults_.removeObjectForKey(key);
}

// ---- settings read on every get -----------------------------------------------------------

std::string LanguageManger::audioLanguage() const {
    // The fallback is the profile's answer for "asr_languageAndAccent".
    return textSetting(kAudioLanguageKey,
                       [this] { return profileFallback("asr_languageAndAccent"); });
}
void LanguageManger::setAudioLanguage(const std::optional<std::string>& v) {
    storeText(kAudioLanguageKey, v);
}

std::string LanguageManger::audioToLanguage() const {
    return textSetting(kAudioToLanguageKey,
                       [this] { return profileFallback("translation_toLanguage"); });
}
void LanguageManger::setAudioToLanguage(const std::optional<std::string>& v) {
    storeText(kAudioToLanguageKey, v);
}

std::string LanguageManger::tranFromLanguage() const {
    return textSetting(kTranFromLanguageKey, [this] { return codeName("自动"); });
}
void LanguageManger::setTranFromLanguage(const std::optional<std::string>& v) {
    storeText(kTranFromLanguageKey, v);
}

std::string LanguageManger::tranToLanguage() const {
    return textSetting(kTranToLanguageKey,
                       [this] { return profileFallback("getword_tranToLanguage"); });
}
void LanguageManger::setTranToLanguage(const std::optional<std::string>& v) {
    storeText(kTranToLanguageKey, v);
}

void LanguageManger::setOrcFromLanguage(const std::optional<std::string>& v) {
    {
        // The memory copy is updated under the lock before the store is written. An absent value
        // leaves "" in memory and removes the key.
        std::lock_guard<std::mutex> lock(mutex_);
        orcFromLanguage_ = v.value_or("");
    }
    storeText(kOrcFromLanguageKey, v);
}
std::string LanguageManger::orcFromLanguage() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return orcFromLanguage_;
}

std::string LanguageManger::orcToLanguage() const {
    return textSetting(kOrcToLanguageKey,
                       [this] { return profileFallback("snapshot_tranToLanguage"); });
}
void LanguageManger::setOrcToLanguage(const std::optional<std::string>& v) {
    storeText(kOrcToLanguageKey, v);
}

bool LanguageManger::typingeEnter() const {
    // Read from the store on each call, unlike the flags loaded in the constructor.
    return defaults_.boolForKey(kTypingeEnterKey);
}
void LanguageManger::setTypingeEnter(bool v) {
    storeNumber(kTypingeEnterKey, v);
}

std::string LanguageManger::searchEngine() const {
    return textSetting(kSearchEngineKey, [this] { return profileFallback("search_engine"); });
}
void LanguageManger::setSearchEngine(const std::optional<std::string>& v) {
    storeText(kSearchEngineKey, v);
}

std::string LanguageManger::uiLanguageCode() const {
    // The fallback is the first preferred language, or "en" when the system gives none.
    return textSetting(kUiLanguageCodeKey, [this] {
        auto languages = preferredLanguages();
        return languages.empty() ? std::string("en") : languages.front();
    });
}
void LanguageManger::setUiLanguageCode(const std::optional<std::string>& v) {
    storeText(kUiLanguageCodeKey, v);
}

std::vector<std::string> LanguageManger::preferredLanguages() const {
    return preferredLanguages_();
}

// ---- settings read once ----------------------------------------------------------------------

void LanguageManger::setTransOpen(bool v) {
    // The field serves later reads. The stored copy only matters at the next construction.
    transOpen_ = v;
    storeNumber(kTransOpenKey, v);
}
void LanguageManger::setBootUpSwitch(bool v) {
    bootUpSwitch_ = v;
    storeNumber(kBootUpSwitchKey, v);
}
void LanguageManger::setEnablePtt(bool v) {
    enablePtt_ = v;
    storeNumber(kEnablePttKey, v);
}
void LanguageManger::setEnableOpenUrl(bool v) {
    enableOpenUrl_ = v;
    storeNumber(kEnableOpenUrlKey, v);
}
void LanguageManger::setDialogMode(bool v) {
    dialogMode_ = v;
    storeNumber(kDialogModeKey, v);
}
void LanguageManger::setOutMode(int32_t v) {
    outMode_ = v;
    storeNumber(kOutModeKey, v);
}
void LanguageManger::setUiLanguageIndex(uint64_t v) {
    uiLanguageIndex_ = v;
    storeNumber(kUiLanguageIndexKey, v);
}
void LanguageManger::setRegionIndex(uint64_t v) {
    regionIndex_ = v;
    storeNumber(kRegionIndexKey, v);
}

// ---- memory only ---------------------------------------------------------------------------

std::optional<std::string> LanguageManger::accessToken() const {
    // The access token lives only in memory and is never written to the store.
    std::lock_guard<std::mutex> lock(mutex_);
    return accessToken_;
}
void LanguageManger::setAccessToken(const std::optional<std::string>& token) {
    std::lock_guard<std::mutex> lock(mutex_);
    accessToken_ = token;
}
std::optional<Json> LanguageManger::uiLanguageList() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return uiLanguageList_;
}
void LanguageManger::setUiLanguageList(const std::optional<Json>& list) {
    std::lock_guard<std::mutex> lock(mutex_);
    uiLanguageList_ = list;
}
Json LanguageManger::uiLanguageArray() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return uiLanguageArray_;
}
void LanguageManger::setUiLanguageArray(const Json& array) {
    std::lock_guard<std::mutex> lock(mutex_);
    uiLanguageArray_ = array;
}

// ---- interface texts ----------------------------------------------------------------------

Json LanguageManger::uiLanguageParams() const {
    std::lock_guard<std::mutex> lock(mutex_);
    // ui_language.json is loaded once, while the lock is held. A missing or invalid file is cached
    // as an empty Json, so it is not read again until setUiLanguageParams replaces it.
    if (!uiLanguageParams_) {
        auto parsed = readJsonFile(resources_ / "ui_language.json");
        if (!parsed) HXLog("ui_language.json is missing or not JSON");
        uiLanguageParams_ = parsed.value_or(Json());
    }
    return *uiLanguageParams_;
}

void LanguageManger::setUiLanguageParams(const Json& params) {
    std::lock_guard<std::mutex> lock(mutex_);
    uiLanguageParams_ = params;
}

// The "zh" table's values are the Chinese texts that act as lookup keys for every other language's
// table.
Json LanguageManger::chianLanguages() const {
    const Json params = uiLanguageParams();
    if (!params.is_object()) return Json();
    auto it = params.find("zh");
    return it == params.end() ? Json() : *it;
}

Json LanguageManger::appLanguages() const {
    const Json params = uiLanguageParams();
    if (!params.is_object()) return Json();
    const std::string code = readWebLanguageCode();
    auto it = params.find(code);
    // A system code with a region ("en-US", "ja-JP") uses its language's table.
    if (it == params.end()) it = params.find(pageLanguage(languagePart(code)));
    return it == params.end() ? Json() : *it;
}

// Finds the key whose Chinese text matches and returns the same key's text in the interface
// language's table. On any miss it returns the input unchanged.
std::string LanguageManger::getTransLanguage(const std::string& text) const {
    auto key = keyForText(chianLanguages(), text);
    if (!key) return text;
    const Json app = appLanguages();
    if (!app.is_object()) return text;
    auto it = app.find(*key);
    if (it == app.end() || !it->is_string()) return text;
    return it->get<std::string>();
}

// ---- language lists --------------------------------------------------------------------------

std::optional<Json> LanguageManger::getLocalLanguageData() const {
    // Read from disk on every call, unlike ui_language.json.
    return readJsonFile(resources_ / "google_language.json");
}

std::optional<Json> LanguageManger::getLanguageDicListWith(int32_t listNumber) const {
    std::optional<Json> chosen;
    if (const char* name = listName(listNumber)) {
        auto data = getLocalLanguageData();
        if (data && data->is_object())
            if (auto it = data->find(name); it != data->end() && it->is_array()) chosen = *it;
    }

    const Json app = appLanguages();
    // With no interface language table, the list comes back untranslated. An unknown list number
    // then gives no value at all.
    if (!app.is_object() || app.empty()) return chosen;

    Json translated = Json::array();
    // A known number whose list is missing gives an empty array rather than no value.
    if (!chosen) return translated;
    const Json chinese = chianLanguages();
    for (const auto& entry : *chosen) {
        auto key = keyForText(chinese, memberText(entry, "text"));
        // An entry whose text is missing from the "zh" table is dropped. If the key is found but
        // is missing from the interface table, the entry is kept with an empty text.
        if (!key) continue;
        auto name = app.find(*key);
        translated.push_back({{"text", name != app.end() ? asText(*name) : std::string()},
                              {"value", memberText(entry, "value")}});
    }
    return translated;
}

int64_t LanguageManger::getASRLanguageType() const {
    const std::string language = audioLanguage();
    // position stays 0 when the language is not in the list. An unlisted, non-English language
    // therefore gives 1.
    size_t position = 0;
    if (auto list = getLanguageDicListWith(2); list && list->is_array()) {
        for (size_t i = 0; i < list->size(); ++i)
            if (memberText((*list)[i], "value") == language) {
                position = i;
                break;
            }
    }
    // The English codes give 0 whatever their position. For example, a language at index 30 gives
    // 0, and one at index 3 gives 1.
    if (language == "en_us" || language == "english" || language == "en") return 0;
    // The streaming service knows the first 26 languages of the dictation list.
    if (position <= 25) return 1;
    return 0;
}

// The last matching entry wins. With no match the name is "".
std::string LanguageManger::getLanguageName(int32_t listNumber, const std::string& language) const {
    std::string name;
    if (auto list = getLanguageDicListWith(listNumber); list && list->is_array())
        for (const auto& entry : *list)
            if (memberText(entry, "value") == language) name = memberText(entry, "text");
    return name;
}

// The last entry with a matching text wins. With no match the value is "".
std::string LanguageManger::getLanguageValue(int32_t listNumber, const std::string& name) const {
    std::string value;
    if (auto list = getLanguageDicListWith(listNumber); list && list->is_array())
        for (const auto& entry : *list)
            if (memberText(entry, "text") == name) value = memberText(entry, "value");
    return value;
}

// Holds one name per entry in list order, empty names included.
std::vector<std::string> LanguageManger::getLanguageNameList(int32_t listNumber) const {
    std::vector<std::string> names;
    if (auto list = getLanguageDicListWith(listNumber); list && list->is_array())
        for (const auto& entry : *list) names.push_back(memberText(entry, "text"));
    return names;
}

std::string LanguageManger::getAsrLanguageName() const {
    return getLanguageName(2, audioLanguage());
}

std::string LanguageManger::getAsrToLanguageName() const {
    return getLanguageName(3, audioToLanguage());
}

// ---- interface language codes ----------------------------------------------------------------

std::string LanguageManger::uiCodeForTables(const std::string& code) {
    // Traditional forms first: a plain "zh" test would take them for Simplified Chinese.
    for (const char* traditional :
         {"zh-Hant", "zh_Hant", "zh-TW", "zh_TW", "zh-HK", "zh_HK", "zh-MO", "zh_MO", "cht"})
        if (contains(code, traditional)) return "zh-Hant";
    // Runs after the traditional tests, so "zh-Hans-CN" gives "zh-Hans" while "zh-TW" has already
    // given "zh-Hant".
    if (contains(code, "zh")) return "zh-Hans";
    // These are substring tests: any code containing "jp" gives "ja".
    if (contains(code, "jp")) return "ja";
    if (contains(code, "vie")) return "vi";
    if (contains(code, "spa")) return "es";
    return code;
}

// For example, "zh-Hans-CN" gives "zh" and "zh_HK" gives "cht". A plain "zh" comes back unchanged.
std::string LanguageManger::uiCodeForPages(const std::string& code) {
    if (contains(code, "zh-Hans")) return "zh";
    for (const char* traditional :
         {"zh-Hant", "zh_Hant", "zh-TW", "zh_TW", "zh-HK", "zh_HK", "zh-MO", "zh_MO"})
        if (contains(code, traditional)) return "cht";
    return code;
}

std::string LanguageManger::languagePart(const std::string& code) {
    // Returns the code up to the first '-' or '_', or the whole code when it has neither. For
    // example, "en_US" gives "en".
    return code.substr(0, code.find_first_of("-_"));
}

std::string LanguageManger::pageLanguage(const std::string& language) {
    // Turns the table codes back into the page codes used as keys in ui_language.json.
    if (language == "ja") return "jp";
    if (language == "vi") return "vie";
    if (language == "es") return "spa";
    return language;
}

std::string LanguageManger::readUILanguageCode() const {
    // Both readers use the same stored code, spelled one way for tables and another for pages.
    return uiCodeForTables(uiLanguageCode());
}

std::string LanguageManger::readWebLanguageCode() const {
    return uiCodeForPages(uiLanguageCode());
}

}  // namespace mivora

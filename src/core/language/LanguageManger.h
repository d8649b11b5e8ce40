#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace mivora {

class UserDefaults;

// The user's application settings in the standard user defaults, with the connected model's
// profile answering for the language and search settings the user has not chosen, and every
// question about languages: the bundle's language lists, interface texts and codes.
//
// Setters run on the main thread. Getters may be called from any thread; off the main thread a
// profile fallback answers what the main thread last resolved, because the profile store is
// main-thread only.
class LanguageManger {
  public:
    using Json = nlohmann::json;
    // The profile's text for a setting name (asr_languageAndAccent, search_engine, ...).
    using ProfileSetting = std::function<std::optional<std::string>(const std::string& name)>;
    using PreferredLanguages = std::function<std::vector<std::string>()>;
    using ThreadCheck = std::function<bool()>;

    struct Collaborators {
        UserDefaults& defaults;
        ProfileSetting profile;
        std::filesystem::path resources;        // holds the language files
        PreferredLanguages preferredLanguages;  // empty: the locale environment
        ThreadCheck isMainThread;               // empty: the process's first thread
    };

    explicit LanguageManger(Collaborators collaborators);
    LanguageManger(const LanguageManger&) = delete;
    LanguageManger& operator=(const LanguageManger&) = delete;

    // Wired to the standard user defaults, the shared profile store and the resources folder.
    static LanguageManger& sharedLanguageManger();
    // True on the process's first thread, where the main loop runs.
    static bool onProcessMainThread();

    // ---- settings read on every get (absent key: the fallback; stored "" stays "") ----------
    std::string audioLanguage() const;
    void setAudioLanguage(const std::optional<std::string>& value);
    std::string audioToLanguage() const;
    void setAudioToLanguage(const std::optional<std::string>& value);
    std::string tranFromLanguage() const;
    void setTranFromLanguage(const std::optional<std::string>& value);
    std::string tranToLanguage() const;
    void setTranToLanguage(const std::optional<std::string>& value);
    void setOrcFromLanguage(const std::optional<std::string>& value);
    std::string orcToLanguage() const;
    void setOrcToLanguage(const std::optional<std::string>& value);
    bool typingeEnter() const;
    void setTypingeEnter(bool value);
    std::string searchEngine() const;
    void setSearchEngine(const std::optional<std::string>& value);
    std::string uiLanguageCode() const;
    void setUiLanguageCode(const std::optional<std::string>& value);

    // ---- settings read once at creation ----------------------------------------------------
    void setTransOpen(bool value);
    void setBootUpSwitch(bool value);
    void setEnablePtt(bool value);
    void setEnableOpenUrl(bool value);
    void setDialogMode(bool value);
    void setOutMode(int32_t value);
    void setUiLanguageIndex(uint64_t value);
    void setRegionIndex(uint64_t value);

    std::string orcFromLanguage() const;
    uint64_t uiLanguageIndex() const { return uiLanguageIndex_; }
    uint64_t regionIndex() const { return regionIndex_; }
    bool transOpen() const { return transOpen_; }
    bool bootUpSwitch() const { return bootUpSwitch_; }
    int32_t outMode() const { return outMode_; }
    bool enablePtt() const { return enablePtt_; }
    bool enableOpenUrl() const { return enableOpenUrl_; }
    bool dialogMode() const { return dialogMode_; }

    // Stores the value and writes the defaults at once; none removes the key.
    void userDefaultSave(const std::string& key, const std::optional<Json>& value);

    // ---- held in memory only -----------------------------------------------------------------
    std::optional<std::string> accessToken() const;
    void setAccessToken(const std::optional<std::string>& token);
    std::optional<Json> uiLanguageList() const;
    void setUiLanguageList(const std::optional<Json>& list);
    Json uiLanguageArray() const;
    void setUiLanguageArray(const Json& array);

    // ---- interface texts ---------------------------------------------------------------------
    // The parsed "ui_language" file, read on the first call and kept.
    Json uiLanguageParams() const;
    void setUiLanguageParams(const Json& params);
    Json chianLanguages() const;  // its "zh" dictionary
    Json appLanguages() const;    // its dictionary for readWebLanguageCode()
    // Both are derived from uiLanguageParams whatever these stored.
    void setChianLanguages(const Json&) {}
    void setAppLanguages(const Json&) {}

    // The interface-language text of a Chinese text; the text itself when none is known.
    std::string getTransLanguage(const std::string& text) const;
    std::string codeName(const std::string& text) const { return getTransLanguage(text); }

    // ---- language lists ------------------------------------------------------------------------
    // The parsed "google_language" file, read on every call; none when missing or unreadable.
    std::optional<Json> getLocalLanguageData() const;
    // List 1 interface, 2 dictation, 3 translation targets, 4 translation sources, each of
    // {"text", "value"}; names in the interface language when an interface table applies.
    std::optional<Json> getLanguageDicListWith(int32_t listNumber) const;
    // 1 for the streaming dictation service, 0 for the system recogniser.
    int64_t getASRLanguageType() const;
    std::string getAsrLanguageName() const;
    std::string getAsrToLanguageName() const;
    std::string getLanguageName(int32_t listNumber, const std::string& language) const;
    std::string getLanguageValue(int32_t listNumber, const std::string& name) const;
    std::vector<std::string> getLanguageNameList(int32_t listNumber) const;

    // ---- interface language codes --------------------------------------------------------------
    std::string readUILanguageCode() const;   // the text tables' form ("zh-Hans", "zh-Hant", ...)
    std::string readWebLanguageCode() const;  // the pages' form ("zh", "cht", ...)
    static std::string uiCodeForTables(const std::string& code);
    static std::string uiCodeForPages(const std::string& code);
    // "en" of "en-US"; the pages' name of a language code ("jp" for "ja").
    static std::string languagePart(const std::string& code);
    static std::string pageLanguage(const std::string& language);

    // The system's preferred languages, first one first.
    std::vector<std::string> preferredLanguages() const;

    // Resolves every profile fallback now, so reads from other threads see the connected model.
    // Main thread only; call it when another model's profile is loaded.
    void refreshProfileFallbacks();

  private:
    std::string textSetting(const char* key, const std::function<std::string()>& fallback) const;
    std::string profileFallback(const std::string& settingName) const;
    void storeText(const char* key, const std::optional<std::string>& value);
    void storeNumber(const char* key, const Json& value);

    UserDefaults& defaults_;
    ProfileSetting profile_;
    std::filesystem::path resources_;
    PreferredLanguages preferredLanguages_;
    ThreadCheck isMainThread_;

    std::atomic<uint64_t> uiLanguageIndex_{0};
    std::atomic<uint64_t> regionIndex_{1};
    std::atomic<bool> transOpen_{false};
    std::atomic<bool> bootUpSwitch_{false};
    std::atomic<int32_t> outMode_{0};
    std::atomic<bool> enablePtt_{true};
    std::atomic<bool> enableOpenUrl_{true};
    std::atomic<bool> dialogMode_{false};

    mutable std::mutex mutex_;  // guards everything below
    std::string orcFromLanguage_ = "auto";
    std::optional<std::string> accessToken_;
    std::optional<Json> uiLanguageList_;
    Json uiLanguageArray_;
    mutable std::optional<Json> uiLanguageParams_;
    // The profile's answers as last resolved on the main thread, for readers on other threads.
    mutable std::map<std::string, std::string> profileAnswers_;
};

}  // namespace mivora

#pragma once

#include <optional>
#include <string>

#include "platform/LoginItem.h"
#include "translate/engines/TranslateLanguage.h"

namespace mivora {

class ServiceSettings;
class UserDefaults;

// The translate view's choices, kept in the user defaults: the engine, the two languages, pinned,
// folded and automatic copying. Every setter stores at once. Its launch-at-login switch has an
// autostart entry of its own, named by a service setting; the settings pages' start-at-login
// entry is never touched. Main loop only (the shared instance may be made on any thread).
class Configuration {
  public:
    static constexpr const char* kAutoCopyTranslateResultKey =
        "configuration_auto_copy_translate_result";
    static constexpr const char* kTranslateIdentifierKey = "configuration_translate_identifier";
    static constexpr const char* kFromKey = "configuration_from";
    static constexpr const char* kToKey = "configuration_to";
    static constexpr const char* kPinKey = "configuration_pin";
    static constexpr const char* kFoldKey = "configuration_fold";
    static constexpr const char* kLaunchAtStartupKey = "configuration_launch_at_startup";

    // Loads the stored preferences (setup): a missing value, or one of the wrong kind, becomes
    // the default and is stored. autostart gives the folder and executable of the entry.
    Configuration(UserDefaults& defaults, ServiceSettings& settings, LoginItem autostart);
    Configuration(const Configuration&) = delete;
    Configuration& operator=(const Configuration&) = delete;

    // On the standard user defaults, the service settings and the user's autostart folder; made
    // once, on first use.
    static Configuration& shared();

    bool autoCopyTranslateResult() const { return autoCopyTranslateResult_; }
    void setAutoCopyTranslateResult(bool on);
    // The identifier of the chosen engine; none removes the key.
    const std::optional<std::string>& translateIdentifier() const { return translateIdentifier_; }
    void setTranslateIdentifier(std::optional<std::string> identifier);
    TranslateLanguage from() const { return from_; }
    void setFrom(TranslateLanguage language);
    TranslateLanguage to() const { return to_; }
    void setTo(TranslateLanguage language);
    bool isPin() const { return isPin_; }
    void setIsPin(bool on);
    bool isFold() const { return isFold_; }
    void setIsFold(bool on);

    // Reads the stored switch (clear when absent), applies it to the entry and answers it.
    bool launchAtStartup();
    // Stores the switch, then applies it; false, with a log line, when the entry could not be
    // written or removed or has no name configured (the stored switch keeps the new value).
    bool setLaunchAtStartup(bool on);
    // Writes or removes the entry; false, with a log line, when that fails.
    bool updateLoginItemWithLaunchAtStartup(bool on);

    // There are no automatic update checks.
    bool automaticallyChecksForUpdates() const { return false; }
    void setAutomaticallyChecksForUpdates(bool /*on*/) {}

  private:
    void setup();
    bool readFlag(const char* key, bool fallback);
    TranslateLanguage readLanguage(const char* key, TranslateLanguage fallback);

    UserDefaults& defaults_;
    ServiceSettings& settings_;
    LoginItem autostart_;
    bool autoCopyTranslateResult_ = false;
    std::optional<std::string> translateIdentifier_;
    TranslateLanguage from_ = kTranslateLanguageAuto;
    TranslateLanguage to_ = kTranslateLanguageEnglish;
    bool isPin_ = false;
    bool isFold_ = false;
};

}  // namespace mivora

/*
 * Loads the translate view's stored choices into fields on construction, coercing each one to its
 * kind with a fallback, then writes them back through the setters. When the defaults file could
 * not be read, the values stay in memory only. Each setter updates its field and stores at once.
 * The launch-at-login switch is kept in the defaults and applied to an autostart entry whose name
 * comes from the service settings.
 */
#include "translate/Configuration.h"

#include "core/Log.h"
#include "core/net/ServiceKeys.h"
#include "core/storage/ServiceSettings.h"
#include "core/storage/UserDefaults.h"
#include "core/storage/UserDefaultsPZ.h"

namespace mivora {

namespace {

using Value = UserDefaults::Value;

// A stored switch: a boolean, or a number read as one.
bool flagValue(const std::optional<Value>& value) {
    // Any nonzero number counts as on, so 2 and 0.5 are true and 0 is false; strings and other
    // kinds are off.
    if (!value) return false;
    if (value->is_boolean()) return value->get<bool>();
    if (value->is_number()) return value->get<double>() != 0;
    return false;
}

}  // namespace

Configuration::Configuration(UserDefaults& defaults, ServiceSettings& settings, LoginItem autostart)
    : defaults_(defaults), settings_(settings), autostart_(std::move(autostart)) {
    // The stored values are read, and may be written back, before the constructor returns.
    setup();
}

Configuration& Configuration::shared() {
    static Configuration* shared = new Configuration(  // never destroyed
        UserDefaults::standardUserDefaults(), ServiceSettings::shared(), LoginItem::shared());
    return *shared;
}

void Configuration::setup() {
    const bool autoCopy = readFlag(kAutoCopyTranslateResultKey, false);
    const auto storedIdentifier =
        pz::pz_read(kTranslateIdentifierKey, std::nullopt, pz::ValueClass::String, defaults_);
    const std::optional<std::string> identifier =
        storedIdentifier ? std::optional(storedIdentifier->get<std::string>()) : std::nullopt;
    const TranslateLanguage from = readLanguage(kFromKey, kTranslateLanguageAuto);
    const TranslateLanguage to = readLanguage(kToKey, kTranslateLanguageEnglish);
    const bool pin = readFlag(kPinKey, false);
    const bool fold = readFlag(kFoldKey, false);
    if (defaults_.fileUnread()) {
        // These are defaults, not the user's choices: written back now, they would stand over
        // the user's own values once the settings file can be read.
        autoCopyTranslateResult_ = autoCopy;
        translateIdentifier_ = identifier;
        from_ = from;
        to_ = to;
        isPin_ = pin;
        isFold_ = fold;
        return;
    }
    // Writing back replaces a value of the wrong kind, such as a string stored for a language,
    // with the fallback chosen above.
    setAutoCopyTranslateResult(autoCopy);
    setTranslateIdentifier(identifier);
    setFrom(from);
    setTo(to);
    setIsPin(pin);
    setIsFold(fold);
}

bool Configuration::readFlag(const char* key, bool fallback) {
    return flagValue(pz::pz_read(key, Value(fallback), pz::ValueClass::Number, defaults_));
}

// Only a whole number that names a language is one; anything else is of the wrong kind.
TranslateLanguage Configuration::readLanguage(const char* key, TranslateLanguage fallback) {
    auto value = pz::pz_read(key, Value(fallback), pz::ValueClass::Number, defaults_);
    if (value && value->is_number_integer()) {
        auto number = value->get<int64_t>();
        // Negative numbers and non-integers fall back: -1 and 2.0 give the fallback, and so does
        // any number at or above kTranslateLanguageCount.
        if (value->is_number_unsigned() || number >= 0) {
            auto language = value->get<uint64_t>();
            if (language < kTranslateLanguageCount) return language;
        }
    }
    return fallback;
}

void Configuration::setAutoCopyTranslateResult(bool on) {
    autoCopyTranslateResult_ = on;
    pz::pz_write(Value(on), kAutoCopyTranslateResultKey, defaults_);
}

void Configuration::setTranslateIdentifier(std::optional<std::string> identifier) {
    translateIdentifier_ = std::move(identifier);
    pz::pz_write(translateIdentifier_ ? std::optional<Value>(*translateIdentifier_) : std::nullopt,
                 kTranslateIdentifierKey, defaults_);
}

void Configuration::setFrom(TranslateLanguage language) {
    from_ = language;
    pz::pz_write(Value(language), kFromKey, defaults_);
}

void Configuration::setTo(TranslateLanguage language) {
    to_ = language;
    pz::pz_write(Value(language), kToKey, defaults_);
}

void Configuration::setIsPin(bool on) {
    isPin_ = on;
    pz::pz_write(Value(on), kPinKey, defaults_);
}

void Configuration::setIsFold(bool on) {
    isFold_ = on;
    pz::pz_write(Value(on), kFoldKey, defaults_);
}

bool Configuration::launchAtStartup() {
    // An absent switch reads as off. Each call also rewrites the autostart entry to match, so
    // reading the switch has that side effect.
    bool on = flagValue(pz::pz_read(kLaunchAtStartupKey, defaults_));
    updateLoginItemWithLaunchAtStartup(on);
    return on;
}

bool Configuration::setLaunchAtStartup(bool on) {
    pz::pz_write(Value(on), kLaunchAtStartupKey, defaults_);
    return updateLoginItemWithLaunchAtStartup(on);
}

bool Configuration::updateLoginItemWithLaunchAtStartup(bool on) {
    auto id = settings_.lookup(service_keys::kTranslateLoginItemId);
    if (!id.configured()) {
        HXLog("translation launch at login: {}", id.describe());
        return false;
    }
    // A name equal to LoginItem::kEntryName would act on the settings pages' own entry, so it is
    // refused, along with names LoginItem does not accept.
    if (*id.value == LoginItem::kEntryName || !LoginItem::isValidEntryName(*id.value)) {
        HXLog("translation launch at login: {} is not a name of its own", id.name);
        return false;
    }
    // withEntryName gives the item for that name, and its setEnabled result is the answer.
    if (autostart_.withEntryName(*id.value).setEnabled(on)) return true;
    HXLog("translation launch at login could not be {}", on ? "switched on" : "switched off");
    return false;
}

}  // namespace mivora

#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace mivora {

// The user's preferred interface languages, read from the locale environment and written in the
// script-qualified form that the language rules test ("zh-Hans-CN", "zh-Hant-TW", "en-US", "de").
class SystemLanguage {
  public:
    using Environment = std::function<std::optional<std::string>(const char* name)>;

    // LANGUAGE (a colon list) first, then the first set of LC_ALL, LC_MESSAGES and LANG, in the
    // order gettext uses. "C", "POSIX" and empty entries are passed over; nothing at all gives
    // {"en"}.
    static std::vector<std::string> preferredLanguages(const Environment& environment);
    static std::vector<std::string> preferredLanguages();  // from the process environment

    // One locale name ("zh_TW.UTF-8", "de_DE@euro", "en") as a language tag; none for "C",
    // "POSIX" and empty names.
    static std::optional<std::string> languageTag(const std::string& locale);
};

}  // namespace mivora

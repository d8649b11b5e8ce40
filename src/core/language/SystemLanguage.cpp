/*
 * Turns locale environment variables into ordered, de-duplicated language tags. languageTag
 * normalises one locale name: it drops the encoding and modifier, splits on '-' or '_', and sorts
 * the remaining parts into a title-cased script and an upper-cased region. preferredLanguages
 * feeds it the environment entries in priority order through a lookup the caller can supply.
 */
#include "core/language/SystemLanguage.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace mivora {

namespace {

// Always returns at least one part: "a::b" on ':' gives "a", "" and "b", and "" gives one empty
// part, which languageTag then rejects.
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::string::size_type start = 0;
    while (true) {
        const auto end = text.find(separator, start);
        parts.push_back(text.substr(start, end - start));
        if (end == std::string::npos) return parts;
        start = end + 1;
    }
}

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

bool isLetters(const std::string& text) {
    return !text.empty() && std::all_of(text.begin(), text.end(),
                                        [](unsigned char c) { return std::isalpha(c) != 0; });
}

// Chinese locales name a region, not a script: the regions that write Traditional Chinese.
bool traditionalRegion(const std::string& region) {
    return region == "TW" || region == "HK" || region == "MO";
}

}  // namespace

std::optional<std::string> SystemLanguage::languageTag(const std::string& locale) {
    // Everything from the first '.' or '@' is cut: "de_DE@euro" becomes "de_DE" and "zh_TW.UTF-8"
    // becomes "zh_TW".
    std::string name = locale.substr(0, locale.find_first_of(".@"));
    if (name.empty() || name == "C" || name == "POSIX") return std::nullopt;
    std::replace(name.begin(), name.end(), '-', '_');
    const auto parts = split(name, '_');
    const std::string language = lower(parts[0]);
    if (!isLetters(language)) return std::nullopt;

    std::string script, region;
    // The first four-letter alphabetic part becomes the script and the first other non-empty part
    // the region; later parts are dropped, so "sr_Latn_RS" gives "sr-Latn-RS".
    for (size_t i = 1; i < parts.size(); ++i) {
        if (parts[i].size() == 4 && isLetters(parts[i]) && script.empty()) {
            script = upper(parts[i].substr(0, 1)) + lower(parts[i].substr(1));
        } else if (!parts[i].empty() && region.empty()) {
            region = upper(parts[i]);
        }
    }
    // A Chinese locale without a script gets one from its region: "zh_TW" gives "zh-Hant-TW",
    // while "zh_CN" or a bare "zh" get Hans.
    if (language == "zh" && script.empty()) script = traditionalRegion(region) ? "Hant" : "Hans";

    std::string tag = language;
    if (!script.empty()) tag += "-" + script;
    if (!region.empty()) tag += "-" + region;
    return tag;
}

std::vector<std::string> SystemLanguage::preferredLanguages(const Environment& environment) {
    std::vector<std::string> languages;
    auto add = [&](const std::string& locale) {
        if (auto tag = languageTag(locale);
            tag && std::find(languages.begin(), languages.end(), *tag) == languages.end())
            languages.push_back(*tag);
    };
    if (auto list = environment("LANGUAGE"))
        for (const auto& entry : split(*list, ':')) add(entry);
    // Only the first of these that is set and non-empty is read, even if it names "C" and so adds
    // nothing.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        auto value = environment(name);
        if (value && !value->empty()) {
            add(*value);
            break;
        }
    }
    if (languages.empty()) languages.push_back("en");
    return languages;
}

std::vector<std::string> SystemLanguage::preferredLanguages() {
    return preferredLanguages([](const char* name) -> std::optional<std::string> {
        const char* value = std::getenv(name);
        if (!value) return std::nullopt;
        return std::string(value);
    });
}

}  // namespace mivora

/*
 * Looks interface texts up in per-language JSON tables under the resources folder, and maps the
 * system language to an index. tableText is the one reader: it checks the code, loads each table
 * path on first use into a process-wide cache and answers from it. The system-language and
 * interface-language lookups only choose which code to ask, and fall back to the key itself when
 * the table has no text.
 */
#include "core/language/PWLLocalizedString.h"

#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>

#include "core/JsonParse.h"
#include "core/Log.h"
#include "core/language/LanguageManger.h"
#include "core/language/SystemLanguage.h"
#include "core/storage/Paths.h"

namespace mivora {

namespace {

bool contains(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

// Reads the whole file and keeps it only when it parses as a JSON object. A missing file gives
// none without a log; a malformed one gives none with a log.
std::optional<nlohmann::json> loadTable(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto parsed = JsonParse::parse(data);
    if (!parsed || !parsed->is_object()) {
        HXLog("text table {} is not a JSON object", path.string());
        return std::nullopt;
    }
    return parsed;
}

}  // namespace

std::filesystem::path PWLLocalizedString::tablePath(const std::filesystem::path& resources,
                                                    const std::string& code) {
    return resources / "Localizations" / (code + ".lproj") / "Localizable.json";
}

std::string PWLLocalizedString::tableText(const std::filesystem::path& resources,
                                          const std::string& code, const std::string& key) {
    // A code that could leave the tables folder has no table.
    if (code.empty() || code.find_first_of(std::string("/\\\0", 3)) != std::string::npos ||
        code == "." || code == "..")
        return "";
    // The cache keeps failed loads too, as none, so a missing or malformed table is read only once
    // per process. The lock is held across the load, so concurrent first lookups of a path wait
    // rather than read the file twice.
    static std::mutex mutex;
    static std::map<std::filesystem::path, std::optional<nlohmann::json>> tables;
    const auto path = tablePath(resources, code);
    std::lock_guard<std::mutex> lock(mutex);
    auto it = tables.find(path);
    if (it == tables.end()) it = tables.emplace(path, loadTable(path)).first;
    if (!it->second) return "";
    auto text = it->second->find(key);
    if (text == it->second->end() || !text->is_string()) return "";
    return text->get<std::string>();
}

int64_t PWLLocalizedString::pwlLocalizedInt(const std::vector<std::string>& preferred) {
    // Only the first preferred language counts; an empty list gives "" and so the default 2.
    const std::string first = preferred.empty() ? std::string() : preferred.front();
    HXLog("系统语言：{}", first);
    static const std::pair<const char*, int64_t> table[] = {
        {"zh-Hans", 0}, {"zh-Hant", 1}, {"en", 2}, {"de", 3},
        {"ja", 4},      {"ko", 5},      {"id", 6}, {"vi", 7}};
    // Entries are tried in table order as substrings of the first language, so "zh-Hant-TW" gives
    // 1 and "fr-FR", matching none, gives 2.
    for (const auto& [part, index] : table)
        if (contains(first, part)) return index;
    return 2;
}

int64_t PWLLocalizedString::pwlLocalizedInt() {
    return pwlLocalizedInt(SystemLanguage::preferredLanguages());
}

std::string PWLLocalizedString::pwlLocalizedString(const std::string& key,
                                                   const std::vector<std::string>& preferred,
                                                   const std::filesystem::path& resources) {
    const std::string first = preferred.empty() ? std::string() : preferred.front();
    // Only three tables are chosen here: "zh-Hans-CN" picks zh-Hans, while "de-DE" or "ja-JP" fall
    // to English.
    std::string code = "en";
    if (contains(first, "zh-Hans"))
        code = "zh-Hans";
    else if (contains(first, "zh-Hant"))
        code = "zh-Hant";
    std::string text = tableText(resources, code, key);
    return text.empty() ? key : text;
}

std::string PWLLocalizedString::pwlLocalizedString(const std::string& key) {
    return pwlLocalizedString(key, SystemLanguage::preferredLanguages(), Paths::resources());
}

std::string PWLLocalizedString::pwlAppLocalizedString(const std::string& key,
                                                      const LanguageManger& store,
                                                      const std::filesystem::path& resources) {
    const std::string code = store.readUILanguageCode();
    std::string text = tableText(resources, code, key);
    // A system code with a region ("en-US") uses its language's table.
    if (text.empty()) text = tableText(resources, LanguageManger::languagePart(code), key);
    return text.empty() ? key : text;
}

std::string PWLLocalizedString::pwlAppLocalizedString(const std::string& key) {
    return pwlAppLocalizedString(key, LanguageManger::sharedLanguageManger(), Paths::resources());
}

}  // namespace mivora

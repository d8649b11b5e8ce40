#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace mivora {

class LanguageManger;

// Interface texts from the per-language text tables shipped in the resources
// (Localizations/<code>.lproj/Localizable.json, a JSON object from Chinese text to text), and the
// index of the system language. Tables are read once and kept.
class PWLLocalizedString {
  public:
    // Index of the first preferred system language: zh-Hans 0, zh-Hant 1, en 2, de 3, ja 4,
    // ko 5, id 6, vi 7, anything else 2.
    static int64_t pwlLocalizedInt();
    static int64_t pwlLocalizedInt(const std::vector<std::string>& preferredLanguages);

    // The key's text in the system language; systems in a language other than English or
    // Chinese get the English text.
    static std::string pwlLocalizedString(const std::string& key);
    static std::string pwlLocalizedString(const std::string& key,
                                          const std::vector<std::string>& preferredLanguages,
                                          const std::filesystem::path& resources);

    // The key's text in the interface language; the key itself when the language has no table
    // or the table no text.
    static std::string pwlAppLocalizedString(const std::string& key);
    static std::string pwlAppLocalizedString(const std::string& key, const LanguageManger& store,
                                             const std::filesystem::path& resources);

    // The text of key in the table of the language code (such as "zh-Hant"); "" when none.
    static std::string tableText(const std::filesystem::path& resources, const std::string& code,
                                 const std::string& key);
    static std::filesystem::path tablePath(const std::filesystem::path& resources,
                                           const std::string& code);
};

}  // namespace mivora

#pragma once

#include <functional>
#include <optional>
#include <string>

namespace mivora {

// A language's display name in the interface language with its codes in the speech and
// translation services. Codes not given are none.
struct LanguageModel {
    // Looks a Chinese text up in the interface language; empty: pwlAppLocalizedString.
    using Localize = std::function<std::string(const std::string&)>;

    std::optional<std::string> language;
    std::optional<std::string> system;  // system speech recogniser
    std::optional<std::string> ifly;    // streaming dictation service
    std::optional<std::string> aiui;    // dictation service with semantics
    std::optional<std::string> google;  // translation
    std::optional<std::string> baidu;   // translation

    static LanguageModel initWithLanguageSystemAiuiIflyGoogle(
        const std::string& language, const std::string& system, const std::string& aiui,
        const std::string& ifly, const std::string& google, const Localize& localize = nullptr);
    static LanguageModel initWithLanguageBaidu(const std::string& language,
                                               const std::string& baidu,
                                               const Localize& localize = nullptr);
    static LanguageModel initWithLanguageSystem(const std::string& language,
                                                const std::string& system,
                                                const Localize& localize = nullptr);
};

}  // namespace mivora

#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace mivora {

// A language of the translator engines: 0 to 115, stored and passed as a plain number. 0 is
// automatic detection. Only the display names below are shown; they are never stored.
using TranslateLanguage = uint64_t;

inline constexpr TranslateLanguage kTranslateLanguageAuto = 0;
inline constexpr TranslateLanguage kTranslateLanguageChineseSimplified = 1;
inline constexpr TranslateLanguage kTranslateLanguageEnglish = 5;
// One past the last language.
inline constexpr TranslateLanguage kTranslateLanguageCount = 116;

// The Chinese display name of the language; none outside 0 to 115. Safe from any thread.
std::optional<std::string> LanguageDisplayNameFromEnum(TranslateLanguage language);

}  // namespace mivora

#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace mivora::log {

// Texts from outside (recognised speech, service replies) are logged cut to this many
// characters, so a peer cannot make the log grow as fast as it sends.
inline constexpr size_t kLoggedTextChars = 200;

// The first maxChars characters (UTF-8 sequences) of text; when it was longer, followed by "…"
// and the number of bytes left out.
std::string clip(std::string_view text, size_t maxChars = kLoggedTextChars);

// The last maxBytes bytes of the file, from the first whole line on when the file was longer;
// nullopt when it cannot be read.
std::optional<std::string> tail(const std::filesystem::path& file, size_t maxBytes);

}  // namespace mivora::log

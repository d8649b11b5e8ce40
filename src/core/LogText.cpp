#include "core/LogText.h"

#include <fmt/format.h>

#include <cstdint>
#include <fstream>

#include "core/ValidUtf8.h"

namespace mivora::log {

std::string clip(std::string_view text, size_t maxChars) {
    const size_t end = utf8PrefixBytes(text, maxChars);
    if (end >= text.size()) return std::string(text);
    return fmt::format("{}…(+{} bytes)", text.substr(0, end), text.size() - end);
}

std::optional<std::string> tail(const std::filesystem::path& file, size_t maxBytes) {
    std::ifstream in(file, std::ios::binary | std::ios::ate);
    if (!in) return std::nullopt;
    const std::streamoff size = in.tellg();
    if (size < 0) return std::nullopt;
    const uint64_t total = static_cast<uint64_t>(size);
    const uint64_t start = total > maxBytes ? total - maxBytes : 0;
    // One byte more than asked for, to see whether the cut falls on a line start.
    const uint64_t from = start > 0 ? start - 1 : 0;
    in.seekg(static_cast<std::streamoff>(from));
    std::string text(static_cast<size_t>(total - from), '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<size_t>(in.gcount()));
    if (start > 0) {
        // Never from the middle of a line (or of a character).
        const size_t newline = text.find('\n');
        text.erase(0, newline == std::string::npos ? text.size() : newline + 1);
    }
    return text;
}

}  // namespace mivora::log

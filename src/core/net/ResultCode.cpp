/*
 * Turns a reply's result code, sent as a JSON number or as decimal text, into an int64, or none
 * when it cannot be read. of looks the code up under a key and decides what an absent key yields,
 * and isZero compares that result with 0.
 */
#include "core/net/ResultCode.h"

#include <charconv>
#include <cmath>
#include <string>

namespace mivora {

std::optional<int64_t> ResultCode::integerValue(const nlohmann::json& value) {
    if (value.is_number_unsigned()) {
        const auto u = value.get<uint64_t>();
        // 2^63 and above cannot be held by int64, so 9223372036854775808 reads as none.
        if (u > static_cast<uint64_t>(INT64_MAX)) return std::nullopt;
        return static_cast<int64_t>(u);
    }
    if (value.is_number_integer()) return value.get<int64_t>();
    if (value.is_number_float()) {
        // -2^63 and 2^63 are exact as doubles; NaN fails both comparisons.
        const double whole = std::trunc(value.get<double>());
        if (!(whole >= -0x1p63 && whole < 0x1p63)) return std::nullopt;
        return static_cast<int64_t>(whole);
    }
    if (!value.is_string()) return std::nullopt;
    const std::string& text = value.get_ref<const std::string&>();
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return std::nullopt;
    const auto last = text.find_last_not_of(" \t");
    const char* begin = text.data() + first;
    const char* end = text.data() + last + 1;
    // from_chars takes no leading '+', so one is skipped. "+-5" keeps it and fails, as does a lone
    // "+".
    if (*begin == '+' && end - begin > 1 && begin[1] != '-') ++begin;
    int64_t out = 0;
    auto [ptr, ec] = std::from_chars(begin, end, out);
    // Trailing text as in "12abc", or an inner blank as in "1 2", leaves ptr short of end.
    if (ec != std::errc() || ptr != end) return std::nullopt;
    return out;
}

std::optional<int64_t> ResultCode::of(const nlohmann::json& reply, std::string_view key,
                                      IfAbsent absent) {
    // A reply that is not an object is treated like one without the key.
    auto it = reply.is_object() ? reply.find(std::string(key)) : reply.end();
    if (it == reply.end())
        return absent == IfAbsent::Success ? std::optional<int64_t>(0) : std::nullopt;
    return integerValue(*it);
}

}  // namespace mivora

#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

namespace mivora {

// The one way JSON from a file or from outside the process is read. Nesting deeper than the
// limit counts as not parsing: copying, printing or comparing such a value recurses once per
// level and would overflow the stack. So does holding more values than kMaxValues: each costs
// far more memory than its text. Never throws; anything that does not parse is nullopt.
class JsonParse {
  public:
    // Far deeper than any file or reply the application reads legitimately.
    static constexpr size_t kMaxDepth = 128;
    // Every value counts: scalars, arrays and objects (keys do not). No stored file or reply
    // comes near it.
    static constexpr size_t kMaxValues = 1'000'000;

    static std::optional<nlohmann::json> parse(std::string_view text, size_t maxDepth = kMaxDepth);
    // For replies whose key order matters.
    static std::optional<nlohmann::ordered_json> parseOrdered(std::string_view text,
                                                              size_t maxDepth = kMaxDepth);
};

}  // namespace mivora

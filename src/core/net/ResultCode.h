#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

namespace mivora {

// The one reader of the result codes that replies carry ("resp_code", "rc", "error_code", the
// dictation services' "code"), sent as a JSON number or as decimal text. 0 means success.
class ResultCode {
  public:
    // What an absent code means: the dictation services treat a reply without one as 0, the
    // cloud API and the relay as a failure.
    enum class IfAbsent { Success, Failure };

    // A JSON integer, a float in the range of int64 without its fraction, or a decimal text
    // (blanks around it and a "+" allowed); none for anything else: "12abc", "abc", "", 1e300,
    // an integer beyond int64, a flag, null.
    static std::optional<int64_t> integerValue(const nlohmann::json& value);

    // The code under key of reply; none when the value is present but unreadable, or absent
    // (reply no object included) with IfAbsent::Failure. Compare with 0: none never succeeds.
    static std::optional<int64_t> of(const nlohmann::json& reply, std::string_view key,
                                     IfAbsent absent);
    static bool isZero(const nlohmann::json& reply, std::string_view key, IfAbsent absent) {
        return of(reply, key, absent) == 0;
    }
};

}  // namespace mivora

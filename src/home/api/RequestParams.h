#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace mivora::request_params {

// A request's parameters: a later pair with the same key replaces an earlier one.
using Params = std::map<std::string, std::string>;
// The interface-language text of a keyword type description.
using InterfaceText = std::function<std::string(const std::string&)>;

// The parameters of a local web API request ("route/path?key=value&..."). Pairs are split on
// the raw text ("&" between pairs, the first "=" inside one), then every key and value is
// percent-decoded once ("+" stays a plus), so encoded "=", "&" and "?" arrive inside values.
// Decoded values may be any bytes: callers that store them check them first.
Params getParamsWithUrlString(std::string_view request, const InterfaceText& interfaceText = {});

// Truth of a parameter text: after leading blanks it begins with Y, y, T, t or a digit 1 to 9.
bool boolValue(std::string_view text);
// The leading decimal integer of a parameter text (blanks and one sign allowed before it), 0
// when there is none; values beyond the range stop at its ends.
int64_t integerValue(std::string_view text);
// integerValue narrowed to 32 bits the same way.
int32_t int32Value(std::string_view text);


}  // namespace mivora::request_params

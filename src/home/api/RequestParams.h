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

// Whether the text is UTF-8 (no NUL byte either, as GLib and JSON output see it).
// TODO(core UTF-8 check): the one check in core replaces this when it lands.
bool isUtf8Text(std::string_view text);

// Base64 that skips every character outside the alphabet; nullopt when what is left cannot be
// Base64 (a single character over a whole group).
std::optional<std::string> lenientBase64Decode(std::string_view text);

}  // namespace mivora::request_params

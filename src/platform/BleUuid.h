#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace mivora::bleuuid {

// The one text form of a Bluetooth UUID that the links compare: UUIDs on the Bluetooth base
// as upper-case short forms ("FFF0", "B03F"; 32-bit ones as eight digits), every other UUID as
// upper-case 128-bit text with dashes. Accepts 4, 8 and 32 hexadecimal digits and the dashed
// 36-character text, in either case; none for anything else.
std::optional<std::string> normalise(std::string_view text);

}  // namespace mivora::bleuuid

#pragma once

#include <string_view>

#include "core/ui/Color.h"

// Colours from numbers and hexadecimal text. An absent text is an empty one here.
namespace mivora::hex {

// Each of red, green and blue one of 0.61, 0.62, ..., 1.00; opaque.
Color pz_randomColor();

// Strict: exactly "#" and six hexadecimal digits, nothing around them; anything else is white.
Color pz_colorWithHexString(std::string_view text, double alpha = 1.0);

Color pz_colorWithIntR(int r, int g, int b);
Color pz_colorWithIntR(int r, int g, int b, double alhpa);

// Lenient: trims white space, accepts a "0x" and then a "#" prefix in any case; anything that is
// not then six characters is the clear colour.
Color colorWithHexString(std::string_view text, double alpha = 1.0);

}  // namespace mivora::hex

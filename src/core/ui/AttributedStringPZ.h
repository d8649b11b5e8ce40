#pragma once

#include <optional>
#include <string_view>

#include "core/ui/AttributedString.h"

// Attributed text with one font and one foreground colour.
namespace mivora::pz {

using OptionalFont = std::optional<Pango::FontDescription>;
using OptionalColor = std::optional<Color>;

// Empty for an empty text or when the font or the colour is missing.
std::optional<AttributedString> pz_attributedStringWithString(std::string_view text,
                                                              const OptionalFont& font,
                                                              const OptionalColor& color);
std::optional<AttributedString> pz_mutableAttributedStringWithString(std::string_view text,
                                                                     const OptionalFont& font,
                                                                     const OptionalColor& color);

// Sets what is given over the whole text, a range, or every case-insensitive match of a
// regular expression; what is missing is left as it was. A pattern that does not compile is
// logged and changes nothing.
void pz_updateWithFont(AttributedString& text, const OptionalFont& font,
                       const OptionalColor& color);
void pz_updateWithFont(AttributedString& text, const OptionalFont& font, const OptionalColor& color,
                       TextRange range);
void pz_updateWithFont(AttributedString& text, const OptionalFont& font, const OptionalColor& color,
                       std::string_view pattern);

}  // namespace mivora::pz

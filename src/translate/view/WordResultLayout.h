#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/ScreenGeometry.h"
#include "translate/engines/TranslateResult.h"

namespace mivora {

// Where every row of a word result goes: phonetics with their pronunciation buttons, parts of
// speech with their meanings, word forms, simple words and the plain translation lines, each
// section hanging below the last row placed. A pure plan over measured sizes; the view realises
// it in a fixed container. Frames in the view's coordinates, y downwards.
namespace WordResultLayout {

struct Size {
    double width = 0;
    double height = 0;
};

struct Item {
    enum class Kind {
        label,        // one line, natural size
        wrapLabel,    // wraps inside the width it is given
        wordButton,   // a blue word, natural size; reports payload as the chosen word
        audioButton,  // 26 x 26; reports payload as the pronunciation's address
    };
    enum class Colour { body, part, link, none };

    Kind kind = Kind::label;
    Colour colour = Colour::body;
    std::string text;
    std::string payload;
    ScreenGeometry::Rect frame;
};

struct Plan {
    std::vector<Item> items;
    // The bottom rule: 12 below the last row; 0 when no row was placed.
    double height = 0;
};

inline constexpr double kInset = 12;
inline constexpr double kAudioSize = 26;

// The size of an item's widget; a wrapping label gets at most maxWidth. Called once per item,
// in the order of the plan's items.
using Measure = std::function<Size(const Item& item, double maxWidth)>;

Plan plan(const TranslateResult& result, double width, const Measure& measure);

}  // namespace WordResultLayout

}  // namespace mivora

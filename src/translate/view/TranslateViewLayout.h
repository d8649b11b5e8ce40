#pragma once

#include <algorithm>

#include "platform/ScreenGeometry.h"

namespace mivora {

// The translate view's fixed geometry and the window placement rules, as pure functions. Frames
// in GDK coordinates (y downwards).
namespace TranslateViewLayout {

inline constexpr double kPinInset = 6;
inline constexpr double kPinSize = 32;
inline constexpr double kFoldTop = 9;
inline constexpr double kFoldRight = 9;
inline constexpr double kFoldSize = 26;
inline constexpr double kLinkGap = 8;
inline constexpr double kBelowPin = 2;          // query box, or folded result area
inline constexpr double kSideInset = 12;        // query box and result area
inline constexpr double kMinQueryHeight = 120;  // the query box's lower bound at rest
inline constexpr double kPopUpTop = 12;         // below the query box
inline constexpr double kPopUpWidth = 100;
inline constexpr double kPopUpHeight = 25;
inline constexpr double kSwapGap = 20;
inline constexpr double kSwapSize = 40;
inline constexpr double kResultTop = 12;  // below the language row
inline constexpr double kBottomInset = 12;
inline constexpr double kMinResultHeight = 120;
inline constexpr double kScreenMargin = 10;

// The top of the result area inside the view.
inline double resultTop(bool folded, double queryHeight) {
    const double belowPin = kPinInset + kPinSize + kBelowPin;
    if (folded) return belowPin;
    return belowPin + queryHeight + kPopUpTop + kPopUpHeight + kResultTop;
}

// The smallest view height the layout rules allow, for a query box of at least queryMin and a
// result area whose content wants resultHeight.
inline double minimumHeight(bool folded, double queryMin, double resultHeight) {
    return resultTop(folded, std::max(queryMin, kMinQueryHeight)) +
           std::max(resultHeight, kMinResultHeight) + kBottomInset;
}

// Holds the bottom and the right edge 10 inside the visible frame; the top and left edges are
// not tested, so a window there stays where it is.
inline ScreenGeometry::Rect moveToScreen(ScreenGeometry::Rect frame,
                                         const ScreenGeometry::Rect& visible) {
    const double maxBottom = visible.y + visible.height - kScreenMargin;
    if (frame.y + frame.height > maxBottom) frame.y = maxBottom - frame.height;
    const double maxX = visible.x + visible.width - frame.width - kScreenMargin;
    if (frame.x > maxX) frame.x = maxX;
    return frame;
}

}  // namespace TranslateViewLayout

}  // namespace mivora

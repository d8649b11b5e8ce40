/*
 * Tests two hex parsers and two colour makers. The lenient parser trims surrounding whitespace,
 * takes an optional "#", "0x", "0X" or "0x#" prefix before six hex digits, and answers clear for
 * anything else. The strict parser takes only "#" plus exactly six hex digits and answers white
 * otherwise. Integer components are divided by 255, and random colours are checked against a light
 * band.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "core/ui/ColorHex.h"

namespace mivora {
namespace {

constexpr Color kGreen{0, 1, 0, 1};
// 128/255.0 is the green that prints back as 128 in the rgb() string checked below.
constexpr Color kOrange{1, 128 / 255.0, 0, 1};

TEST(ColorHex, LenientParserTrimsAndAcceptsPrefixes) {
    const struct {
        const char* text;
        Color expected;
    } cases[] = {
        {"0X#00FF00", kGreen},         {" #00ff00\n", kGreen},   {"#ff8000", kOrange},
        {"  FF8000\t", kOrange},       {"0xFF8000", kOrange},    {"0x#ff8000", kOrange},
        {"#00FF0", Color::clear()},    {"#FFF", Color::clear()}, {"FF8000AA", Color::clear()},
        {"#", Color::clear()},         {"", Color::clear()},     {"0X0X00FF00", Color::clear()},
        {"#0X00FF00", Color::clear()},
    };
    for (const auto& c : cases) EXPECT_EQ(hex::colorWithHexString(c.text), c.expected) << c.text;
    // The second argument becomes alpha, while the colour channels still come from the text.
    EXPECT_EQ(hex::colorWithHexString("#00FF00", 0.25), (Color{0, 1, 0, 0.25}));
    EXPECT_EQ(hex::colorWithHexString("#FF8000").rgba().to_string(), "rgb(255,128,0)");
}

TEST(ColorHex, StrictParserWantsHashAndSixDigitsOnly) {
    const struct {
        const char* text;
        Color expected;
    } cases[] = {
        {"#00ff00", kGreen},          {"#FF8000", kOrange},         {"00FF00", Color::white()},
        {" #00FF00", Color::white()}, {"#00FF00 ", Color::white()}, {"#00FF00\n", Color::white()},
        {"#00FF0G", Color::white()},  {"#00FF000", Color::white()}, {"", Color::white()},
        {"0x00FF00", Color::white()},
    };
    for (const auto& c : cases) EXPECT_EQ(hex::pz_colorWithHexString(c.text), c.expected) << c.text;
    EXPECT_EQ(hex::pz_colorWithHexString("#00FF00", 0.5), (Color{0, 1, 0, 0.5}));
}

TEST(ColorHex, IntegerComponentsAreDividedWithoutClamping) {
    // 510/255 gives 2, so values above 255 pass through rather than capping at 1.
    EXPECT_EQ(hex::pz_colorWithIntR(255, 0, 510), (Color{1, 0, 2, 1}));
    // 51/255 gives exactly 0.2.
    EXPECT_EQ(hex::pz_colorWithIntR(0, 51, 255, 0.3), (Color{0, 0.2, 1, 0.3}));
}

TEST(ColorHex, RandomColoursStayInTheLightBand) {
    std::set<double> seen;
    for (int i = 0; i < 400; ++i) {
        const Color c = hex::pz_randomColor();
        EXPECT_EQ(c.alpha, 1.0);
        for (double v : {c.red, c.green, c.blue}) {
            EXPECT_GE(v, 0.61);
            EXPECT_LE(v, 1.0);
            const double hundredths = v * 100;
            EXPECT_NEAR(hundredths, std::round(hundredths), 1e-9);
            seen.insert(v);
        }
    }
    // The band 0.61 to 1.00 in hundredths holds 40 possible values, so more than 30 distinct ones
    // shows the values vary.
    EXPECT_GT(seen.size(), 30u);
}

}  // namespace
}  // namespace mivora

#include <gtest/gtest.h>

#include <string>

#include "device/firmware/FirmwareWindowStyle.h"

namespace mivora {
namespace {

// The accent comes from a device profile, which may come from the cloud: anything that is not a
// colour falls back to the default and never reaches the style sheet as written.
TEST(FirmwareWindowStyle, OnlyAColourBecomesTheAccent) {
    const struct {
        const char* given;
        const char* accent;
        const char* text;
    } cases[] = {
        {"0861D4", "#0861D4", "#ffffff"},         // dark blue: white text
        {"#ffd700", "#ffd700", "#1f2328"},        // light gold: dark text
        {"", "#FF8D1A", "#ffffff"},               // none: the pages' orange
        {"12345", "#FF8D1A", "#ffffff"},          // too short
        {"1234567", "#FF8D1A", "#ffffff"},        // too long
        {"red; } * { color: red", "#FF8D1A", "#ffffff"},  // not a colour
        {"GGGGGG", "#FF8D1A", "#ffffff"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        EXPECT_EQ(firmwareStyle::accentColour(c.given), c.accent);
        EXPECT_EQ(firmwareStyle::accentTextColour(c.given), c.text);
        const std::string sheet = firmwareStyle::css(c.given);
        EXPECT_NE(sheet.find(std::string("background-color: ") + c.accent), std::string::npos);
        EXPECT_EQ(sheet.find('@'), std::string::npos) << "every placeholder filled";
        EXPECT_EQ(sheet.find("color: red"), std::string::npos);
    }
}

}  // namespace
}  // namespace mivora

/*
 * Checks that LocalHtmlManager builds file URLs under MIVORA_RESOURCES and percent-encodes the
 * space in that path. Number 0 picks pendra_new or pendra_old by the buttons flag, and 1 to 5 pick
 * a fragment of common/index.html. Any other number, negatives and INT64_MIN included, gives the
 * bare common page.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "home/LocalHtmlManager.h"

namespace mivora::test {
namespace {

TEST(LocalHtmlManager, PageNumbersPickTheSetAndFragment) {
    // Set before any URL is built. Failed EXPECTs do not stop the test, so the unset at the end
    // still runs.
    setenv("MIVORA_RESOURCES", "/opt/mivora app/resources", 1);
    const std::string base = "file:///opt/mivora%20app/resources/pages/";
    const std::string common = base + "common/index.html";
    const struct {
        int64_t number;
        bool buttons;
        std::string url;
    } cases[] = {
        {0, true, base + "pendra_new/index.html"},
        {0, false, base + "pendra_old/index.html"},
        {1, true, common + "#/settings"},
        {2, false, common + "#/service"},
        {3, false, common + "#/feedback"},
        {4, false, common + "#/navTab"},
        {5, true, common + "#/permission"},
        {6, true, common},
        {-1, true, common},
        {INT64_MIN, false, common},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LocalHtmlManager::deviceUrl(c.number, c.buttons), c.url) << c.number;
    EXPECT_EQ(LocalHtmlManager::noDevicePaths(), common + "#/noDevice");
    unsetenv("MIVORA_RESOURCES");
}

}  // namespace
}  // namespace mivora::test

#include <gtest/gtest.h>

#include <cstdlib>

#include "home/LocalHtmlManager.h"

namespace mivora::test {
namespace {

TEST(LocalHtmlManager, PageNumbersPickTheFragment) {
    setenv("MIVORA_RESOURCES", "/opt/mivora app/resources", 1);
    const std::string page = "file:///opt/mivora%20app/resources/pages/common/index.html";
    const struct {
        uint64_t number;
        std::string url;
    } cases[] = {
        {0, page},
        {1, page + "#/settings"},
        {2, page + "#/service"},
        {3, page + "#/feedback"},
        {4, page + "#/navTab"},
        {5, page + "#/permission"},
        {6, page},
    };
    for (const auto& c : cases) EXPECT_EQ(LocalHtmlManager::deviceUrl(c.number), c.url) << c.number;
    unsetenv("MIVORA_RESOURCES");
}

}  // namespace
}  // namespace mivora::test

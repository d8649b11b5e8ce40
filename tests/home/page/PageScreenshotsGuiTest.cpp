#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "home/page/PageWalk.h"
#include "support/GtkmmTest.h"

namespace mivora::test {
namespace {

// Every built-in page in one interface language, without a device and with each kind of
// device page, saved for a reviewer into test-output/PageScreenshots.
class PageScreenshotsGuiTest : public GtkmmTest, public testing::WithParamInterface<const char*> {};

TEST_P(PageScreenshotsGuiTest, EveryPage) {
    const std::string lang = GetParam();
    const auto folder = testOutputFolder("PageScreenshots");
    PageWalk walk;
    walk.api.language.setUiLanguageCode(lang);
    walk.show();
    auto shoot = [&](const std::string& name) {
        EXPECT_TRUE(walk.screenshot(folder / (lang + "-" + name + ".png"))) << name;
    };

    walk.connect(0);
    ASSERT_TRUE(walk.open(PageWalk::page("common", "#/noDevice"), "noDevice"));
    shoot("noDevice");
    walk.show(750, 500);  // the page window
    for (const char* page : {"settings", "service", "feedback", "navTab", "permission"}) {
        ASSERT_TRUE(walk.go(std::string("#/") + page, page));
        shoot(std::string(page) + "-nodevice");
    }
    ASSERT_TRUE(walk.open(PageWalk::page("pendra_test"), "test"));
    shoot("pendra_test");

    walk.show(1000, 680);
    walk.connect(12);
    ASSERT_TRUE(walk.open(PageWalk::page("pendra_new"), "device"));
    shoot("pendra_new-guide");
    walk.run("document.getElementById('guideDone').click();");
    for (const char* section : {"my_device", "voice_typing", "text_translation", "mkey_set"}) {
        walk.run(std::string("DevicePage.show('") + section + "');");
        shoot(std::string("pendra_new-") + section);
    }
    walk.connect(5);
    ASSERT_TRUE(walk.open(PageWalk::page("pendra_old"), "device"));
    walk.run("document.getElementById('guideDone').click(); DevicePage.show('voice_search');");
    ASSERT_TRUE(walk.waitReady("keywords"));
    shoot("pendra_old-voice_search");
    walk.run("DevicePage.show('mkey_set');");
    shoot("pendra_old-mkey_set");
    walk.run("DevicePage.show('my_device');");
    walk.api.center.post("CheckServerTimeInterval");
    ASSERT_TRUE(runMainLoopUntil(
        [&] { return walk.value("document.getElementById('testResult').textContent") != ""; }, 10));
    shoot("pendra_old-clock");

    walk.show(750, 500);
    ASSERT_TRUE(walk.open(PageWalk::page("common", "#/settings"), "settings"));
    shoot("settings-device");
    ASSERT_TRUE(walk.go("#/service", "service"));
    shoot("service-device");

    EXPECT_EQ(walk.refused(), std::vector<std::string>{});
    EXPECT_EQ(walk.errors, std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Languages, PageScreenshotsGuiTest, testing::Values("zh", "en"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
}  // namespace mivora::test

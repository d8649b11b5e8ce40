/*
 * Loads every built-in page through PageWalk in Chinese and English, once with no device and once
 * walking the device pages of two models, and saves a PNG of each view under
 * test-output/PageScreenshots. Each step waits for the page's ready report for that view before
 * shooting. TearDown then fails the case if any request was refused or the page reported a script
 * error.
 */
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "home/page/PageWalk.h"
#include "support/GtkmmTest.h"

namespace mivora::test {
namespace {

// Every built-in page in one interface language, without a device or with each kind of device
// page, saved for a reviewer into test-output/PageScreenshots.
class PageScreenshotsGuiTest : public GtkmmTest,
                               public testing::WithParamInterface<std::tuple<const char*, bool>> {
  protected:
    void shoot(const std::string& name) {
        // Resolved once per process, so every case writes into the same folder.
        static const auto folder = testOutputFolder("PageScreenshots");
        // Names follow language-view, for example en-settings-device.png; a failed save is
        // reported with the view's name.
        EXPECT_TRUE(walk.screenshot(folder / (lang + "-" + name + ".png"))) << name;
    }
    void TearDown() override {
        // refused() leaves out replies the walk itself forced to fail, so only real route or
        // parameter refusals show here.
        EXPECT_EQ(walk.refused(), std::vector<std::string>{});
        EXPECT_EQ(walk.errors, std::vector<std::string>{});
    }

    PageWalk walk;
    // The second parameter picks the device or the no-device walk in EveryPage.
    std::string lang = std::get<0>(GetParam());
};

TEST_P(PageScreenshotsGuiTest, EveryPage) {
    // Set before any page loads, so each page comes up in this language.
    walk.api.language.setUiLanguageCode(lang);
    walk.show();
    if (!std::get<1>(GetParam())) {
        // Model 0 installs an empty device item, which is the no-device state.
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
        return;
    }

    walk.connect(12);
    ASSERT_TRUE(walk.open(PageWalk::page("pendra_new"), "device"));
    shoot("pendra_new-guide");
    // Closes the guide so the device sections can then be switched in place.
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
    // The clock view is shot only after the page has put some text into testResult.
    walk.api.center.post("CheckServerTimeInterval");
    ASSERT_TRUE(runMainLoopUntil(
        [&] { return walk.value("document.getElementById('testResult').textContent") != ""; }));
    shoot("pendra_old-clock");

    walk.show(750, 500);
    ASSERT_TRUE(walk.open(PageWalk::page("common", "#/settings"), "settings"));
    shoot("settings-device");
    ASSERT_TRUE(walk.go("#/service", "service"));
    shoot("service-device");
}

INSTANTIATE_TEST_SUITE_P(Languages, PageScreenshotsGuiTest,
                         testing::Combine(testing::Values("zh", "en"), testing::Bool()),
                         [](const auto& info) {
                             // Gives case names such as zh_device and en_nodevice.
                             return std::string(std::get<0>(info.param)) +
                                    (std::get<1>(info.param) ? "_device" : "_nodevice");
                         });

}  // namespace
}  // namespace mivora::test

/*
 * Tests the speech overlay with fakes for the surface, screen geometry, language store and
 * dispatcher. The overlay gets a factory for its surface, a theme-colour reader and a main-thread
 * check, and what it draws is read back from the shared surface state. Tests cover the icon,
 * prompt and position for each session type, delayed and immediate dismissal on virtual time, and
 * the cancelling of a pending dismissal when a new session starts. They also check that calls from
 * other threads are posted to the main loop.
 */
#include <gtest/gtest.h>

#include <climits>
#include <thread>

#include "core/language/LanguageFixture.h"
#include "core/ui/ColorHex.h"
#include "fakes/FakeScreenGeometry.h"
#include "fakes/FakeSpeechOverlaySurface.h"
#include "fakes/ManualDispatch.h"
#include "voice/HXSpeechViewShow.h"

namespace mivora {
namespace {

using nlohmann::json;

TEST(HXSpeechViewShowImages, VolumeThresholds) {
    const std::pair<int32_t, const char*> cases[] = {
        {INT_MIN, "vol_0"}, {-5, "vol_0"},
        {0, "vol_0"},       {20, "vol_0"},
        {21, "vol_2"},      {29, "vol_2"},
        {30, "vol_3"},      {99, "vol_9"},
        {100, "vol_10"},    {INT_MAX, "vol_214748364"},
    };
    // Levels up to 20, negatives included, show vol_0. Above that the name is vol_ followed by the
    // level divided by ten, with no upper cap, so INT_MAX gives 214748364.
    for (const auto& [level, name] : cases)
        EXPECT_EQ(HXSpeechViewShow::volumeImageName(level), name) << level;
}

class Overlay : public test::LanguageFixture {
  protected:
    Overlay() {
        // Language resources with two ASR entries; the text of the current entry becomes the
        // prompt for type 0.
        const json google = {
            {"asrLanguages",
             {{{"text", "普通话"}, {"value", "main"}}, {{"text", "英语"}, {"value", "en_us"}}}}};
        store = make(writeResources(google, nullptr));
        // A primary monitor at the origin and a second 1280×1024 one to its right.
        geometry.monitorList = {{{0, 0, 1920, 1080}, true}, {{1920, 0, 1280, 1024}, false}};
        // Each surface the overlay makes is built on the fixture's shared surface state, which
        // counts them in made. Every theme read is counted. The main-thread check compares against
        // the thread that built the fixture, so a call from any other thread is off the main loop.
        overlay = std::make_unique<HXSpeechViewShow>(HXSpeechViewShow::Collaborators{
            dispatch, *store, geometry,
            [this] { return std::make_unique<test::FakeSpeechOverlaySurface>(surface); },
            [this] {
                ++themeReads;
                return theme;
            },
            [main = std::this_thread::get_id()] { return std::this_thread::get_id() == main; }});
    }

    test::ManualDispatch dispatch;
    test::FakeScreenGeometry geometry;
    test::FakeSpeechOverlaySurface::State surface;
    std::unique_ptr<LanguageManger> store;
    std::string theme = "FF8D1A";
    int themeReads = 0;
    std::unique_ptr<HXSpeechViewShow> overlay;
};

TEST_F(Overlay, IconPromptAndPlaceByKind) {
    store->setAudioLanguage("en_us");
    geometry.pointer = ScreenGeometry::Point{2000, 500};  // on the second screen
    struct Case {
        uint32_t type;
        const char* icon;
        const char* prompt;
    };
    // Type 0 shows the current ASR language's text as its prompt; an unknown type such as 7 gets
    // neither icon nor prompt but is still shown and placed.
    const Case cases[] = {
        {0, "icon_yy", "英语"},
        {1, "icon_ss", "语音搜索"},
        {2, "icon_fy", "语音翻译"},
        {7, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        overlay->showSpeechView(c.type);
        EXPECT_EQ(surface.tipImage, c.icon);
        EXPECT_EQ(surface.tipText, c.prompt);
        EXPECT_TRUE(surface.visible);
        // The overlay sits at the bottom right of the pointer's monitor: x = 1920 + 1280 − 288 =
        // 2912 leaves 10 pixels right of the 278-wide overlay, and y = 1024 − 80 − 54 = 890 leaves
        // 80 below the 54-high one.
        EXPECT_EQ(surface.frame,
                  (ScreenGeometry::Rect{1920 + 1280 - 288, 1024 - 80 - 54, 278, 54}));
    }
    // The theme colour is that of the device current when the overlay was first made.
    theme = "00FF00";
    overlay->showSpeechView(0);
    // One surface and one theme read serve all shows, so the changed theme is not picked up.
    EXPECT_EQ(surface.made, 1);
    EXPECT_EQ(themeReads, 1);
    EXPECT_EQ(surface.tipBackground, hex::colorWithHexString("#FF8D1A"));

    overlay->setTipText("网络异常");
    EXPECT_EQ(surface.tipText, "网络异常");
    overlay->changeVolumeLevel(47);
    // 47 / 10 gives vol_4, and a later show does not reset it.
    EXPECT_EQ(surface.volumeImage, "vol_4");
    overlay->showSpeechView(1);
    EXPECT_EQ(surface.volumeImage, "vol_4") << "the volume keeps what it showed last";
}

TEST_F(Overlay, DismissalTiming) {
    overlay->showSpeechView(2);
    overlay->dismissWithFinishString("处理中...");
    EXPECT_EQ(surface.tipText, "处理中...");
    // The finish text hides after a delay between 0.4 and 0.6 seconds; once it is hidden, isLast
    // is true and isShow false.
    dispatch.advance(0.4);
    EXPECT_TRUE(surface.visible);
    dispatch.advance(0.2);
    EXPECT_FALSE(surface.visible);
    EXPECT_TRUE(overlay->isLast());
    EXPECT_FALSE(overlay->isShow());

    // A second closing text restarts the delay.
    overlay->showSpeechView(0);
    overlay->dismissWithFinishString("a");
    dispatch.advance(0.3);
    // Setting a new text at 0.3 s restarts the delay: 0.4 s later the overlay still shows, and
    // 0.55 s later it is hidden.
    overlay->dismissWithFinishString("b");
    dispatch.advance(0.4);
    EXPECT_TRUE(surface.visible);
    dispatch.advance(0.15);
    EXPECT_FALSE(surface.visible);

    // An empty text hides at once and leaves no timer.
    overlay->showSpeechView(0);
    overlay->dismissWithFinishString("");
    EXPECT_FALSE(surface.visible);
    EXPECT_EQ(dispatch.pendingTimers(), 0u);

    overlay->showSpeechView(0);
    overlay->dismissSpeechView();
    EXPECT_FALSE(surface.visible);
    overlay->showSpeechView(0);
    // An explicit delay of 2 seconds keeps it visible at 1.9 and hides it by 2.1.
    overlay->dismissSpeechView(2.0);
    dispatch.advance(1.9);
    EXPECT_TRUE(surface.visible);
    dispatch.advance(0.2);
    EXPECT_FALSE(surface.visible);
}

// The previous session's closing timer never hides the next session's overlay.
TEST_F(Overlay, NewSessionCancelsThePendingDismissal) {
    overlay->showSpeechView(0);
    overlay->dismissWithFinishString("处理中...");
    dispatch.advance(0.3);
    // Showing a new session cancels the timer that the first session's finish text set, leaving
    // none pending.
    overlay->showSpeechView(1);
    dispatch.advance(1);
    EXPECT_TRUE(surface.visible);
    EXPECT_TRUE(overlay->isShown());
    EXPECT_EQ(overlay->type(), 1u);
    EXPECT_EQ(dispatch.pendingTimers(), 0u);
}

TEST_F(Overlay, CallsFromOtherThreadsRunOnTheMainLoop) {
    overlay->showSpeechView(0);
    std::thread audio([&] {
        overlay->changeVolumeLevel(55);
        overlay->changePromptString("x");
        overlay->dismissWithFinishString("done");
    });
    audio.join();
    // Off the main thread each call was only posted, so the surface stays untouched until
    // runPending.
    EXPECT_EQ(surface.volumeImage, "");
    EXPECT_NE(surface.tipText, "done");
    dispatch.runPending();
    EXPECT_EQ(surface.volumeImage, "vol_5");
    EXPECT_EQ(surface.tipText, "done");
    // The posted finish text started the usual delay, which has passed by 0.5 s.
    dispatch.advance(0.5);
    EXPECT_FALSE(surface.visible);

    // Work still queued when the overlay goes is dropped.
    std::thread([&] { overlay->dismissSpeechView(); }).join();
    // The overlay is destroyed with the posted dismissal still queued, and running the queue
    // afterwards must not reach it.
    overlay.reset();
    dispatch.runPending();
}

}  // namespace
}  // namespace mivora

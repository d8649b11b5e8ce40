/*
 * Drives the translate-button controller with fakes for the clock, screen, clipboard, workspace
 * and appearance. The tests check when a selection shows the button, where and for how long, and
 * what a click sends to the result panel. They also cover being offline, a snip in progress and an
 * overlong selection. The fixture keeps every window the controller asks for, in creation order,
 * behind a forwarding wrapper, so a test can inspect a window after the controller has dropped it.
 * A selection is played as selectionBegan, a bump of the clipboard's change count,
 * selectionTranslate, then the fake read's answer.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core/ui/DarkModeManager.h"
#include "fakes/FakeAppearanceSource.h"
#include "fakes/FakeClipboard.h"
#include "fakes/FakeScreenGeometry.h"
#include "fakes/FakeTranslateWindow.h"
#include "fakes/FakeWorkspace.h"
#include "fakes/ManualDispatch.h"
#include "translate/button/TransSouSuoViewController.h"
#include "translate/button/TranslateWindowController.h"
#include "translate/region/RegionResultPanel.h"

namespace mivora {
namespace {

using test::FakeTranslateWindow;

// Each panel call is recorded as a string, so tests compare the exact sequence of show with its
// mode, text and translate.
struct RecordingPanel : RegionResultPanel {
    std::vector<std::string> calls;
    void showWindow(uint64_t mode, bool hidden) override {
        calls.push_back("show " + std::to_string(mode) + (hidden ? " hidden" : ""));
    }
    void setRpdText(const std::string& text) override { calls.push_back("text " + text); }
    void beginTranslators() override { calls.push_back("translate"); }
};

// The controller's window, forwarding to a fake the fixture keeps: the controller drops its
// windows as their buttons hide, and the test still looks at them afterwards.
struct KeptWindow : TranslateWindow {
    // The reference stays valid because the fixture declares windows before controller, so the
    // fakes are destroyed after the controller and its wrappers.
    explicit KeptWindow(FakeTranslateWindow& w) : fake(w) {}
    void setButtonAction(std::function<void()> a) override { fake.setButtonAction(std::move(a)); }
    void setButtonStyle(const ButtonStyle& s) override { fake.setButtonStyle(s); }
    void setButtonHidden(bool hidden) override { fake.setButtonHidden(hidden); }
    bool isButtonHidden() const override { return fake.isButtonHidden(); }
    Rect frame() const override { return fake.frame(); }
    void setFrameTopLeftPoint(Point p) override { fake.setFrameTopLeftPoint(p); }
    void orderFront() override { fake.orderFront(); }
    void orderOut() override { fake.orderOut(); }
    bool isVisible() const override { return fake.isVisible(); }
    std::shared_ptr<TranslateViewWindow> hostTranslateView(TranslateView& view) override {
        return fake.hostTranslateView(view);
    }
    bool makeKeyAndOrderFront() override { return fake.makeKeyAndOrderFront(); }
    bool isKeyWindow() const override { return fake.isKeyWindow(); }
    FakeTranslateWindow& fake;
};

struct ButtonFixture : testing::Test {
    test::ManualDispatch dispatch;
    test::FakeScreenGeometry geometry;
    test::FakeClipboard clipboard;
    test::FakeWorkspace workspace;
    // Kept as a raw pointer to call change() later; ownership passes to the DarkModeManager on the
    // next line, which must be declared after it so the pointer is already set.
    test::FakeAppearanceSource* appearanceSource = new test::FakeAppearanceSource;
    DarkModeManager appearance{std::unique_ptr<AppearanceSource>(appearanceSource), dispatch};
    RecordingPanel panel;
    std::vector<std::unique_ptr<FakeTranslateWindow>> windows;  // every window made, oldest first
    // Both are read through callbacks at each selectionTranslate, so a test can flip them between
    // calls.
    bool reachable = true;
    bool snipping = false;
    std::vector<std::string> toasts;
    std::unique_ptr<TranslateWindowController> controller;

    void SetUp() override {
        appearance.fetch();
        appearance.monitor();
        // An ordinary front application; the snip test later swaps in one named like the
        // controller's own "Mivora".
        workspace.front = Workspace::FrontApplication{"Editor", "Editor", {}};
        controller = std::make_unique<TranslateWindowController>(TranslateWindowController::Collaborators{
            dispatch,
            geometry,
            clipboard,
            workspace,
            appearance,
            [this]() -> std::unique_ptr<TranslateWindow> {
                // The fake is pushed before its wrapper is made, so windows.back() is always the
                // window the controller got last.
                windows.push_back(std::make_unique<FakeTranslateWindow>());
                return std::make_unique<KeptWindow>(*windows.back());
            },
            [this]() -> RegionResultPanel& { return panel; },
            [this] { return reachable; },
            [this](const std::string& text, int64_t seconds) {
                // Stored as text plus seconds, so "[网络异常] 1" is that key through the bracketing
                // localizer, shown for 1 s.
                toasts.push_back(text + " " + std::to_string(seconds));
            },
            [](const std::string& key) { return "[" + key + "]"; },
            [this] { return snipping; },
            [] { return std::string("0861D4"); },
            "Mivora",
        });
    }

    // A drag that changed the selection, ended and was read.
    void select(const std::string& text) {
        controller->selectionBegan();
        // Bumping the change count marks the drag as having claimed a new selection; without it
        // the answer is taken as the old selection and not offered.
        clipboard.selectionChanges = *clipboard.selectionChanges + 1;
        controller->selectionTranslate();
        // The read can only be answered after selectionTranslate has asked for it.
        clipboard.answerReads(text);
    }
    FakeTranslateWindow& current() { return *windows.back(); }
};

TEST_F(ButtonFixture, ASelectionShowsTheButtonAtThePointerFor2Point5SecondsAndAClickOpensThePanel) {
    // The fake screen's bottom-right pixel: the button is clamped to 1920 - 32 - 10 = 1878 and
    // 1080 - 32 - 10 = 1038.
    geometry.pointer = ScreenGeometry::Point{1919, 1079};
    select("hello");
    ASSERT_EQ(windows.size(), 2u) << "one window from the start, one for the selection";
    auto& w = current();
    EXPECT_TRUE(w.visible);
    EXPECT_FALSE(w.buttonHidden);
    EXPECT_EQ(w.topLeft, (ScreenGeometry::Point{1920 - 32 - 10, 1080 - 32 - 10}));
    EXPECT_EQ(controller->contentText(), "hello");
    EXPECT_TRUE(controller->hadShow());

    // Still inside the 2.5-s display, so the click is taken; the second selection below waits the
    // full 2.5 s, after which its click returns false.
    dispatch.advance(2.4);
    ASSERT_TRUE(w.click());
    EXPECT_EQ(panel.calls, (std::vector<std::string>{"show 3", "text hello", "translate"}));
    EXPECT_TRUE(w.buttonHidden);
    EXPECT_FALSE(w.visible) << "a hidden button's window leaves the screen";

    select("again");
    dispatch.advance(2.5);
    EXPECT_TRUE(current().buttonHidden);
    EXPECT_FALSE(current().visible) << "hidden after 2.5 s, window unmapped";
    EXPECT_FALSE(current().click());
}

TEST_F(ButtonFixture, EachSelectionHidesItsOwnButtonAndAReplacedWindowLeavesTheScreen) {
    select("first");
    auto& first = current();
    dispatch.advance(1.0);
    select("second");
    auto& second = current();
    EXPECT_FALSE(first.visible) << "the replaced button's window is unmapped at once";
    EXPECT_TRUE(second.visible);

    dispatch.advance(1.5);  // 2.5 s after the first show
    EXPECT_TRUE(first.buttonHidden);
    EXPECT_FALSE(second.buttonHidden) << "the first timer hides only its own view";
    EXPECT_TRUE(second.visible);
    dispatch.advance(1.0);
    EXPECT_TRUE(second.buttonHidden);
    EXPECT_FALSE(second.visible);

    // A second drag before the first read answered: only the newer window shows, once.
    controller->selectionBegan();
    clipboard.selectionChanges = *clipboard.selectionChanges + 1;
    controller->selectionTranslate();
    // Two asks before one answer: each makes a window, and only the newer one may reach the
    // screen.
    controller->selectionTranslate();
    clipboard.answerReads("third");
    EXPECT_FALSE(windows[windows.size() - 2]->visible);
    EXPECT_TRUE(current().visible);
    EXPECT_EQ(controller->contentText(), "third");
}

TEST_F(ButtonFixture, NoButtonWithoutANewSelection) {
    select("kept");
    // Each case answers a fresh read that must not replace the content: a window is still made for
    // it but stays hidden, and "kept" remains.
    struct Case {
        const char* what;
        bool changed;
        std::optional<std::string> text;
    } cases[] = {
        {"empty text", true, ""},
        {"nothing selected", true, std::nullopt},
        {"a drag that selected nothing: the old selection is not offered again", false, "kept"},
    };
    for (const auto& c : cases) {
        controller->selectionBegan();
        if (c.changed) clipboard.selectionChanges = *clipboard.selectionChanges + 1;
        const size_t before = windows.size();
        controller->selectionTranslate();
        clipboard.answerReads(c.text);
        // selectionTranslate makes a window even when nothing will be shown in it.
        EXPECT_EQ(windows.size(), before + 1) << c.what;
        EXPECT_FALSE(current().visible) << c.what;
        EXPECT_EQ(controller->contentText(), "kept") << c.what;
    }
    // The earlier button's click still translates the text it offered.
    panel.calls.clear();
    // souSuoClick stands for a click on that earlier button, and it still sends the last accepted
    // text.
    controller->souSuoClick();
    EXPECT_EQ(panel.calls, (std::vector<std::string>{"show 3", "text kept", "translate"}));
}

// A selection of more than 5,000 characters offers no button and is not kept, counted in
// characters whatever bytes they take.
TEST_F(ButtonFixture, ASelectionOfMoreThan5000CharactersOffersNoButton) {
    auto repeat = [](const std::string& piece, size_t n) {
        std::string text;
        for (size_t i = 0; i < n; ++i) text += piece;
        return text;
    };
    struct Case {
        const char* what;
        std::string text;
        bool offered;
    };
    // The limit counts characters: 5,000 characters of 3 or 4 bytes (15,000 or 20,000 bytes) pass.
    // The last case is 131,072 lines of 80 bytes, 10,485,760 characters.
    const Case cases[] = {
        {"5,000 letters", repeat("a", 5000), true},
        {"5,001 letters", repeat("a", 5001), false},
        {"5,000 three-byte characters", repeat("错", 5000), true},
        {"5,001 three-byte characters", repeat("错", 5001), false},
        {"5,000 four-byte characters", repeat("\U0001F600", 5000), true},
        {"10 MiB of lines", repeat(repeat("x", 79) + "\n", 10 * 1024 * 1024 / 80), false},
    };
    // A known selection first, so a refused one shows up as contentText staying "kept".
    select("kept");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Stdout is captured per case to check that a refusal writes one short line without the
        // text.
        testing::internal::CaptureStdout();
        select(c.text);
        const std::string log = testing::internal::GetCapturedStdout();
        EXPECT_EQ(current().visible, c.offered);
        EXPECT_EQ(controller->contentText(), c.offered ? c.text : "kept");
        if (!c.offered) {
            EXPECT_NE(log.find("selection of more than 5000 characters"), std::string::npos);
            EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << "one line";
            EXPECT_LT(log.size(), 200u) << "the text is not logged";
        }
        // Reset so each case starts from the same content.
        select("kept");
    }
}

TEST_F(ButtonFixture, WithoutNetworkOnlyAToastAndDuringASnipNothingButTheFrontApplication) {
    reachable = false;
    // Offline there is only a toast: no clipboard read, no window beyond the one made at the
    // start, and no front application remembered.
    controller->selectionTranslate();
    EXPECT_EQ(toasts, std::vector<std::string>{"[网络异常] 1"});
    EXPECT_TRUE(clipboard.pendingReads.empty());
    EXPECT_EQ(windows.size(), 1u);
    EXPECT_FALSE(controller->lastFrontmostApplication());

    reachable = true;
    snipping = true;
    // During a snip the read is skipped, but the front application is still remembered.
    controller->selectionTranslate();
    EXPECT_TRUE(clipboard.pendingReads.empty());
    EXPECT_EQ(windows.size(), 1u);
    ASSERT_TRUE(controller->lastFrontmostApplication());
    EXPECT_EQ(controller->lastFrontmostApplication()->wmClass, "Editor");

    // This application in front is never remembered.
    workspace.front = Workspace::FrontApplication{"Mivora", "Mivora", {}};
    // A front application named like the controller's own name leaves the remembered Editor in
    // place.
    controller->selectionTranslate();
    EXPECT_EQ(controller->lastFrontmostApplication()->wmClass, "Editor");
    // Activating the remembered application also forgets it.
    controller->activeLastFrontmostApplication();
    EXPECT_FALSE(controller->lastFrontmostApplication());
}

TEST_F(ButtonFixture, TheButtonFollowsTheAppearance) {
    select("text");
    auto& w = current();
    EXPECT_EQ(w.style, TransSouSuoViewController::lightStyle());
    EXPECT_FALSE(w.style.border);
    EXPECT_EQ(w.style.borderWidth, 0);

    // The change reaches the window already showing, with no new selection; the dark style adds a
    // border the light one lacks.
    appearanceSource->change("Dark");
    EXPECT_EQ(w.style.background, (Color{8 / 255.0, 97 / 255.0, 212 / 255.0, 1}));
    ASSERT_TRUE(w.style.border);
    EXPECT_EQ(*w.style.border, (Color{1, 1, 1, 0.15}));
    EXPECT_EQ(w.style.borderWidth, 1.0);

    appearanceSource->change("Light");
    EXPECT_EQ(w.style, TransSouSuoViewController::lightStyle());
}

}  // namespace
}  // namespace mivora

/*
 * Checks the wiring between the selection-translate controller and the translate view controller
 * with fakes only, so no display is needed. The fixture's constructor builds both controllers over
 * ManualDispatch, fake clipboard, workspace, input and appearance. The fake window, its view
 * window and the fake view all share one State, so the tests read what the controllers wrote
 * through the view member. The translate function only records each query in requests and never
 * answers. After hosting and linking, runPending flushes the work queued during construction, so
 * every test starts settled.
 */
#include <gtest/gtest.h>

#include <memory>

#include "core/language/LanguageFixture.h"
#include "core/storage/ServiceSettings.h"
#include "core/ui/DarkModeManager.h"
#include "fakes/FakeAppearanceSource.h"
#include "fakes/FakeAudioPlayer.h"
#include "fakes/FakeClipboard.h"
#include "fakes/FakeInputMonitor.h"
#include "fakes/FakeScreenGeometry.h"
#include "fakes/FakeTranslateView.h"
#include "fakes/FakeTranslateWindow.h"
#include "fakes/FakeWorkspace.h"
#include "fakes/ManualDispatch.h"
#include "translate/Configuration.h"
#include "translate/button/TranslateWindowController.h"
#include "translate/region/RegionResultPanel.h"
#include "translate/view/TranslateViewController.h"

namespace mivora {
namespace {

struct NoPanel : RegionResultPanel {
    void showWindow(uint64_t, bool) override {}
    void setRpdText(const std::string&) override {}
    void beginTranslators() override {}
};

// The selection-translate controller over fakes, with a translate view hosted in its window.
class TranslateViewHosting : public test::LanguageFixture {
  protected:
    TranslateViewHosting() {
        // The appearance is fetched before either controller is built, so both see a settled
        // dark-mode value.
        appearance.fetch();
        // The front application is set here, but a test may replace it; inputTranslate records
        // whichever one is in front when it runs.
        workspace.front = Workspace::FrontApplication{"Editor", "Editor", {}};
        buttons = std::make_unique<TranslateWindowController>(TranslateWindowController::Collaborators{
            dispatch,
            geometry,
            clipboard,
            workspace,
            appearance,
            [this] {
                auto w = std::make_unique<test::FakeTranslateWindow>();
                // The controller owns the window, and the fixture keeps only this raw pointer to
                // inspect it.
                window = w.get();
                w->viewWindow = viewWindow;
                return w;
            },
            [this]() -> RegionResultPanel& { return panel; },
            [] { return true; },
            [](const std::string&, int64_t) {},
            [](const std::string& key) { return key; },
            [this] { return snipping; },
            [] { return std::string("0861D4"); },
            "Mivora",
        });
        store = make();
        views = TranslateViewController::create({
            dispatch,
            configuration,
            *store,
            clipboard,
            workspace,
            input,
            std::make_unique<test::FakeTranslateView>(view),
            [this] { return std::make_unique<test::FakeAudioPlayer>(played); },
            [this](const std::string& q, const std::string&, const std::string&,
                   std::function<void(const std::string&, bool)>) { requests.push_back(q); },
            {},
        });
        // What the composing code would do: the view in the window, both linked.
        views->setWindow(window->hostTranslateView(views->view()));
        buttons->viewController = views;
        // Without this run, work that construction posted to the manual dispatch would still be
        // pending when a test begins.
        dispatch.runPending();
    }

    test::ManualDispatch dispatch;
    test::FakeScreenGeometry geometry;
    test::FakeClipboard clipboard;
    test::FakeWorkspace workspace;
    test::FakeInputMonitor input;
    DarkModeManager appearance{std::make_unique<test::FakeAppearanceSource>(), dispatch};
    NoPanel panel;
    bool snipping = false;
    ServiceSettings settings{home.root() / "none.json"};
    Configuration configuration{defaults, settings, LoginItem(home.root() / "autostart", "x")};
    std::unique_ptr<LanguageManger> store;
    test::FakeTranslateView::State view;
    // The view window shares the view State with the fake view, so both write to the same fields.
    std::shared_ptr<test::FakeTranslateViewWindow> viewWindow =
        std::make_shared<test::FakeTranslateViewWindow>(view);
    test::FakeTranslateWindow* window = nullptr;
    // Before the controllers: the view controller's player still records as it is destroyed.
    std::vector<std::string> played;
    std::vector<std::string> requests;
    std::unique_ptr<TranslateWindowController> buttons;
    // This is declared last, so it is destroyed first, while the window, the view state and played
    // still exist.
    std::shared_ptr<TranslateViewController> views;
};

TEST_F(TranslateViewHosting, InputTranslateOpensTheViewUnfoldedForTyping) {
    // The hosted view must be the controller's own view, or the later checks would read another
    // object.
    ASSERT_EQ(window->hostedView, &views->view());
    // Folding is set first to show that inputTranslate unfolds both the configuration and the
    // view.
    configuration.setIsFold(true);
    views->updateFoldState(true);
    view.query = "old";
    workspace.front = Workspace::FrontApplication{"Browser", "Browser", {}};

    buttons->inputTranslate();
    EXPECT_EQ(buttons->lastFrontmostApplication()->name, "Browser");
    EXPECT_FALSE(configuration.isFold());
    EXPECT_FALSE(view.folded);
    EXPECT_EQ(view.query, "");
    // The hint must match the full multi-line hint text exactly.
    EXPECT_EQ(view.state,
              "\u21a9\ufe0e 翻译\n\u21e7 + \u21a9\ufe0e 换行\n\u2318 + R 重试\n\u2318 + W 关闭");
    EXPECT_TRUE(window->visible);
    // A single key-window request is made for typing.
    EXPECT_EQ(window->keyRequests, 1);
}

TEST_F(TranslateViewHosting, NothingWhileASnipIsTaken) {
    // While snipping, inputTranslate leaves the query and the key untouched, and rerty sends
    // nothing even with the window as key.
    snipping = true;
    view.query = "old";
    buttons->inputTranslate();
    EXPECT_EQ(view.query, "old");
    EXPECT_EQ(window->keyRequests, 0);
    window->key = true;
    buttons->rerty();
    EXPECT_TRUE(requests.empty());
}

TEST_F(TranslateViewHosting, RertyRetriesOnlyWhileTheWindowHasTheFocus) {
    view.query = "hello";
    // While the window is not key, rerty sends nothing; once it is key, it sends the current query
    // once.
    window->key = false;
    buttons->rerty();
    EXPECT_TRUE(requests.empty());
    window->key = true;
    buttons->rerty();
    EXPECT_EQ(requests, std::vector<std::string>{"hello"});

    // Once the view is gone both reach nothing.
    views.reset();
    buttons->rerty();
    buttons->inputTranslate();
    EXPECT_EQ(requests.size(), 1u);
}

}  // namespace
}  // namespace mivora

/*
 * Tests TranslateViewController over fakes: a scripted engine, a manual dispatch queue, clipboard,
 * workspace, pointer monitor, audio player, view state and window. makeController builds the
 * controller through create, attaches the window and runs pending dispatch, so the initial load
 * has finished before any check. Text requests go to an injected function that records them in
 * requests, and tests answer later through the stored callbacks, which lets them choose order and
 * staleness. View buttons are driven through the callbacks the fake view stores in view.actions,
 * as if a user clicked them.
 */
#include <gtest/gtest.h>

#include <limits>
#include <memory>

#include "core/language/LanguageFixture.h"
#include "core/storage/ServiceSettings.h"
#include "fakes/FakeAudioPlayer.h"
#include "fakes/FakeClipboard.h"
#include "fakes/FakeInputMonitor.h"
#include "fakes/FakeTranslateView.h"
#include "fakes/FakeWorkspace.h"
#include "fakes/ManualDispatch.h"
#include "translate/Configuration.h"
#include "translate/view/TranslateViewController.h"
#include "translate/view/TranslateViewLayout.h"

namespace mivora {
namespace {

using nlohmann::json;
using Rect = ScreenGeometry::Rect;

// An engine with a fixed web page, three languages and requests the test answers.
class ScriptedEngine : public Translate {
  public:
    using Translate::translate;
    std::string identifier() const override { return "scripted"; }
    std::string name() const override { return "scripted"; }
    std::string link() const override { return "https://engine.test/"; }
    LanguageDict supportLanguagesDictionary() const override {
        // The engine offers auto, 1 and 5, so any other stored language is not offered.
        return tableOf({{kTranslateLanguageAuto, "auto"}, {1, "zh"}, {5, "en"}});
    }
    // translate, detect and ocr do nothing; the tests only drive audio lookup and picture
    // recognition through this engine.
    void translate(const std::string&, TranslateLanguage, TranslateLanguage,
                   TranslateCompletion) override {}
    void detect(const std::string&, DetectCompletion) override {}
    void audio(const std::string&, TranslateLanguage, AudioCompletion done) override {
        // Audio completions are kept so a test can answer them later with any URL.
        audioRequests.push_back(std::move(done));
    }
    void ocr(const Image&, TranslateLanguage, TranslateLanguage, OcrCompletion) override {}
    void ocrAndTranslate(const Image&, TranslateLanguage, TranslateLanguage, OcrSuccess success,
                         OcrAndTranslateCompletion done) override {
        // Both callbacks are stored so a test can report recognition and then the result, in that
        // order.
        ocrSuccess = std::move(success);
        ocrDone = std::move(done);
    }
    std::vector<AudioCompletion> audioRequests;
    OcrSuccess ocrSuccess;
    OcrAndTranslateCompletion ocrDone;
};

// A controller over fakes: its own preferences and language lists, a recording action layer,
// clipboard, workspace, pointer monitor, player, view and window.
class TranslateViewControllerTest : public test::LanguageFixture {
  protected:
    // One recorded text request, with the callback that answers it; the second callback argument
    // marks a failure.
    struct Request {
        std::string q, from, to;
        std::function<void(const std::string&, bool)> done;
    };

    TranslateViewControllerTest() {
        const json google = {
            {"transToLanguage",
             {{{"text", "英语"}, {"value", "en"}},
              {{"text", "法语"}, {"value", "fr"}},
              {{"text", "日语"}, {"value", "ja"}}}},
        };
        // The language store is built from resources that offer English, French and Japanese as
        // targets.
        store = make(writeResources(google, nullptr));
        // The fake window shares the same view state the fake view writes to.
        window = std::make_shared<test::FakeTranslateViewWindow>(view);
    }

    std::shared_ptr<TranslateViewController> makeController() {
        // The fake view and audio player write into the fixture's view and played, so the tests
        // read effects there. The engine list always holds the one scripted engine.
        auto controller = TranslateViewController::create({
            dispatch,
            configuration,
            *store,
            clipboard,
            workspace,
            input,
            std::make_unique<test::FakeTranslateView>(view),
            [this] { return std::make_unique<test::FakeAudioPlayer>(played); },
            [this](const std::string& q, const std::string& from, const std::string& to,
                   std::function<void(const std::string&, bool)> done) {
                requests.push_back({q, from, to, std::move(done)});
            },
            [this] { return std::vector<std::shared_ptr<Translate>>{engine}; },
        });
        controller->setWindow(window);
        // Runs the work the controller queued while it was being set up, so the view is loaded
        // before the test checks it.
        dispatch.runPending();
        return controller;
    }

    test::ManualDispatch dispatch;
    ServiceSettings settings{home.root() / "no-services.json"};
    Configuration configuration{defaults, settings, LoginItem(home.root() / "autostart", "x")};
    std::unique_ptr<LanguageManger> store;
    test::FakeClipboard clipboard;
    test::FakeWorkspace workspace;
    test::FakeInputMonitor input;
    std::vector<std::string> played;
    test::FakeTranslateView::State view;
    std::shared_ptr<test::FakeTranslateViewWindow> window;
    std::shared_ptr<ScriptedEngine> engine = std::make_shared<ScriptedEngine>();
    std::vector<Request> requests;
};

TEST_F(TranslateViewControllerTest, BuildsFromTheStoredStateAndTheLanguageStore) {
    configuration.setIsPin(true);
    profile["getword_tranToLanguage"] = "fr";
    auto c = makeController();
    EXPECT_EQ(view.loads, 1);
    EXPECT_TRUE(view.pin);
    // The source list holds only the store's name for automatic detection.
    EXPECT_EQ(view.fromTitles, std::vector<std::string>{store->codeName("自动")});
    EXPECT_EQ(view.fromIndex, 0);
    EXPECT_EQ(view.toTitles, (std::vector<std::string>{"英语", "法语", "日语"}));
    EXPECT_EQ(view.toTitle, "法语");
    // The only engine is returned whatever identifier is stored.
    EXPECT_EQ(c->translate(), engine) << "the only engine, whatever identifier is stored";
    c->viewDidAppear();
    // A pinned window never gets an outside-click monitor.
    EXPECT_TRUE(input.globalPointer.empty()) << "pinned: no outside-click monitor";
}

TEST_F(TranslateViewControllerTest, FoldingAndUnfoldingSizeTheWindowDownwards) {
    auto c = makeController();
    window->frameNow = {300, 200, 304, 500};
    view.queryHeight = 200;

    view.actions.fold(true);
    EXPECT_TRUE(configuration.isFold());
    EXPECT_TRUE(view.folded);
    // Folding remembers the query height so unfolding can restore it.
    EXPECT_EQ(c->queryHeightWhenFold(), 200);
    // Folded: top buttons and the result area only, from the same top-left corner.
    EXPECT_EQ(window->frameNow, (Rect{300, 200, 304, 40 + 120 + 12}));

    view.actions.fold(false);
    EXPECT_FALSE(view.folded);
    EXPECT_EQ(view.queryMin, 200) << "unfolding asks for the remembered query height";
    // Unfolding makes the window 40 + 200 + 12 + 25 + 12 + 120 + 12 = 421 high.
    EXPECT_EQ(window->frameNow, (Rect{300, 200, 304, 40 + 200 + 12 + 25 + 12 + 120 + 12}));
    const int focused = view.focusCount;
    dispatch.runPending();
    EXPECT_EQ(view.queryMin, 120) << "the next turn lowers the bound again";
    EXPECT_EQ(view.focusCount, focused + 1);
    // Folding and unfolding resize the window in place, never with an animated move.
    EXPECT_TRUE(window->animatedMoves.empty());
}

TEST_F(TranslateViewControllerTest, MoveToScreenHoldsOnlyTheBottomAndRightEdgesInside) {
    // The right edge is at 1920 and the bottom at 32 + 1048 = 1080.
    const Rect visible{0, 32, 1920, 1048};  // bottom at 1080
    struct Case {
        const char* what;
        Rect frame, moved;
    };
    // A bottom edge past 1070 is pulled up: at y 675 the bottom is 1075, so y becomes 670. A right
    // edge past 1910 is pulled in: 1800 + 300 = 2100 gives x 1610. The top and left edges are
    // never clamped.
    const Case cases[] = {
        {"inside", {100, 100, 300, 400}, {100, 100, 300, 400}},
        {"below the bottom", {100, 900, 300, 400}, {100, 1080 - 10 - 400, 300, 400}},
        {"within 10 of the bottom", {100, 675, 300, 400}, {100, 670, 300, 400}},
        {"past the right", {1800, 100, 300, 400}, {1920 - 300 - 10, 100, 300, 400}},
        {"both", {1700, 1000, 300, 400}, {1610, 670, 300, 400}},
        {"above the top", {100, -50, 300, 400}, {100, -50, 300, 400}},
        {"beyond the left", {-80, 100, 300, 400}, {-80, 100, 300, 400}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        EXPECT_EQ(TranslateViewLayout::moveToScreen(k.frame, visible), k.moved);
    }

    // Through the window: only a change moves it, animated.
    auto c = makeController();
    window->frameNow = {100, 100, 300, 400};
    c->moveWindowToScreen();
    EXPECT_TRUE(window->animatedMoves.empty());
    window->frameNow = {1800, 900, 300, 400};
    c->moveWindowToScreen();
    // Only the changed frame produced a move, and it went through the animated path.
    EXPECT_EQ(window->animatedMoves, (std::vector<Rect>{{1610, 670, 300, 400}}));
}

TEST_F(TranslateViewControllerTest, OutsideClicksCloseOnlyWhileUnpinned) {
    struct Case {
        const char* what;
        bool pinned;
        InputMonitor::EventType type;
        ScreenGeometry::Point at;
        int closes;
    };
    // The window is at (100, 100), 304 x 400: its right and bottom edges lie outside.
    const Case cases[] = {
        {"left click inside", false, InputMonitor::kLeftMouseDown, {150, 150}, 0},
        {"right click inside", false, InputMonitor::kRightMouseDown, {100, 100}, 0},
        {"left click outside", false, InputMonitor::kLeftMouseDown, {50, 50}, 1},
        {"right click outside", false, InputMonitor::kRightMouseDown, {900, 900}, 1},
        {"on the right edge", false, InputMonitor::kLeftMouseDown, {404, 150}, 1},
        {"outside, pinned", true, InputMonitor::kLeftMouseDown, {50, 50}, 0},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        configuration.setIsPin(k.pinned);
        window->closes = 0;
        window->frameNow = {100, 100, 304, 400};
        // Each case builds a new controller; the pin state is set before that, so the controller
        // reads it on creation.
        auto c = makeController();
        c->viewDidAppear();
        input.pointer(k.type, k.at);
        EXPECT_EQ(window->closes, k.closes);
        // Only an open, unpinned window keeps the global pointer monitor.
        EXPECT_EQ(input.globalPointer.size(), k.closes || k.pinned ? 0u : 1u)
            << "the monitor stops with the close and never runs pinned";
        c->viewDidDisappear();
        // viewDidDisappear removes any monitor that is still there.
        EXPECT_TRUE(input.globalPointer.empty());
    }
}

// A host may drop the controller as its window closes, inside the click or press that closed it.
TEST_F(TranslateViewControllerTest, AHostThatDropsTheControllerOnCloseIsSafe) {
    auto c = makeController();
    c->viewDidAppear();
    // The close handler releases the controller while the controller's own click handler is still
    // on the stack; the test expects the close to count, c to be null and the monitor gone.
    window->onClose = [&] { c.reset(); };
    input.pointer(InputMonitor::kRightMouseDown, {5, 5});
    EXPECT_EQ(window->closes, 1);
    EXPECT_FALSE(c);
    EXPECT_TRUE(input.globalPointer.empty());

    c = makeController();
    // The link button on an unpinned window closes it, which drops this controller too.
    view.actions.link();
    EXPECT_EQ(window->closes, 2);
    EXPECT_FALSE(c);
    // Work queued before the drop runs after the controller is gone.
    dispatch.runPending();
}

TEST_F(TranslateViewControllerTest, PinButtonStoresTheStateAndSwitchesTheMonitor) {
    auto c = makeController();
    c->viewDidAppear();
    ASSERT_EQ(input.globalPointer.size(), 1u);
    // Pinning stores the state and removes the monitor, so the outside click that follows closes
    // nothing.
    view.actions.pin(true);
    EXPECT_TRUE(configuration.isPin());
    EXPECT_TRUE(view.pin);
    EXPECT_TRUE(input.globalPointer.empty());
    input.pointer(InputMonitor::kLeftMouseDown, {5, 5});
    EXPECT_EQ(window->closes, 0);
    view.actions.pin(false);
    EXPECT_FALSE(configuration.isPin());
    // Unpinning installs the monitor again.
    EXPECT_EQ(input.globalPointer.size(), 1u);
}

TEST_F(TranslateViewControllerTest, LinkOpensTheResultOrTheEnginePage) {
    struct Case {
        const char* what;
        const char* resultLink;  // null: no result shown
        const char* query;
        bool pinned;
        const char* opened;
        int closes;
    };
    // The result's own link is used only while the query still matches the result's text and that
    // link is not empty; otherwise the engine page opens. The window closes only when unpinned.
    const Case cases[] = {
        {"no result", nullptr, "hello", false, "https://engine.test/", 1},
        {"the result's text", "https://result.test/", "hello", false, "https://result.test/", 1},
        {"query edited since", "https://result.test/", "hello!", true, "https://engine.test/", 0},
        {"result without link", "", "hello", true, "https://engine.test/", 0},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        configuration.setIsPin(k.pinned);
        workspace.opened.clear();
        window->closes = 0;
        auto c = makeController();
        if (k.resultLink) {
            TranslateResult r;
            r.text = "hello";
            r.link = k.resultLink;
            r.normalResults = {"你好"};
            c->refreshWithTranslateResult(r, std::nullopt);
        }
        view.query = k.query;
        view.actions.link();
        // The fake workspace records opened links with the prefix url:.
        EXPECT_EQ(workspace.opened, std::vector<std::string>{std::string("url:") + k.opened});
        EXPECT_EQ(window->closes, k.closes);
    }
}

TEST_F(TranslateViewControllerTest, TargetChoiceRetranslatesOnlyAnotherLanguage) {
    profile["getword_tranToLanguage"] = "en";
    auto c = makeController();
    view.query = "bonjour";
    view.actions.toChosen(0, "英语");
    // Choosing the language already shown sends no request.
    EXPECT_TRUE(requests.empty()) << "the target already shown";
    view.actions.toChosen(2, "日语");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].q, "bonjour");
    EXPECT_EQ(requests[0].from, "auto");
    // A new target retranslates the current query from auto.
    EXPECT_EQ(requests[0].to, "ja");
    EXPECT_EQ(c->toLanguage(), "日语");
}

TEST_F(TranslateViewControllerTest, OnlyTheNewestAnswerIsShown) {
    auto c = makeController();
    c->translateText("one");
    EXPECT_EQ(view.state, TranslateViewController::kLoading);
    EXPECT_EQ(view.query, "one");
    c->translateText("two");
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].to, "ja");  // the fixture's profile target, list 3

    // This answer belongs to the first request, which "two" has replaced, so it is dropped.
    requests[0].done("eins", false);
    EXPECT_EQ(view.state, TranslateViewController::kLoading) << "a stale answer is dropped";
    EXPECT_TRUE(c->isTranslating());
    EXPECT_FALSE(c->currentResult());

    requests[1].done("zwei", false);
    EXPECT_FALSE(c->isTranslating());
    ASSERT_TRUE(view.result);
    EXPECT_EQ(view.result->normalResults, std::vector<std::string>{"zwei"});
    EXPECT_EQ(c->currentResult()->text, "zwei");

    // Near the counter's end: the all-ones value is skipped, the request takes 0.
    c->setSeed(std::numeric_limits<uint64_t>::max() - 1);
    c->translateText("three");
    EXPECT_EQ(c->seed(), 0u);
    requests[2].done("drei", false);
    EXPECT_EQ(view.result->normalResults, std::vector<std::string>{"drei"});
}

TEST_F(TranslateViewControllerTest, AutomaticCopyOfResultsAndErrors) {
    TranslateResult ab;
    ab.normalResults = {"a", "b"};
    struct Case {
        const char* what;
        bool on;
        std::optional<TranslateResult> result;
        std::optional<TranslateError> error;
        std::optional<std::string> clipboard;
        int writes;
    };
    // An error clears the clipboard, which counts as one write; with auto copy off the clipboard
    // keeps its old text.
    const Case cases[] = {
        {"lines joined", true, ab, std::nullopt, "a\nb", 1},
        {"an error clears", true, std::nullopt, TranslateError::errorWithType(1, "down"),
         std::nullopt, 1},
        {"off: untouched", false, ab, std::nullopt, "before", 0},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        configuration.setAutoCopyTranslateResult(k.on);
        clipboard.setText("before");
        clipboard.writes = 0;
        auto c = makeController();
        c->refreshWithTranslateResult(k.result, k.error);
        EXPECT_EQ(clipboard.text, k.clipboard);
        EXPECT_EQ(clipboard.writes, k.writes);
        EXPECT_EQ(c->currentResult().has_value(), k.result.has_value());
    }
}

TEST_F(TranslateViewControllerTest, AFailedTranslationIsAnErrorNeverAResult) {
    configuration.setAutoCopyTranslateResult(true);
    clipboard.setText("mine");
    auto c = makeController();
    c->translateText("hello");
    // The second argument marks the answer as a failure.
    requests[0].done("quota exceeded", true);
    EXPECT_FALSE(c->isTranslating());
    EXPECT_FALSE(c->currentResult());
    EXPECT_FALSE(view.result) << "shown as the state text, not as a translation";
    EXPECT_NE(view.state.find("quota exceeded"), std::string::npos) << view.state;
    // The clipboard held mine and is now empty, so the failure cleared it rather than copying the
    // message.
    EXPECT_EQ(clipboard.text, std::nullopt) << "the failure text is never copied";
    // The link then leads to the engine's page, not to a result.
    view.actions.link();
    EXPECT_EQ(workspace.opened.back(), "url:https://engine.test/");
}

TEST_F(TranslateViewControllerTest, RetryWaitsForTheAnswerAndEmptyTextsStartNothing) {
    auto c = makeController();
    view.query = "hello";
    c->retry();
    ASSERT_EQ(requests.size(), 1u);
    c->retry();
    // Retry is ignored while a request is still waiting for its answer.
    EXPECT_EQ(requests.size(), 1u) << "a request is outstanding";
    requests[0].done("hola", false);
    c->retry();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].q, "hello");
    requests[1].done("hola", false);

    // Empty texts: no request, the view stays as it was and retry stays open.
    view.query = "";
    c->retry();
    c->translateText("");
    view.actions.queryEnter();
    EXPECT_EQ(requests.size(), 2u);
    EXPECT_FALSE(c->isTranslating());
    EXPECT_TRUE(view.result);
    view.query = "again";
    c->retry();
    EXPECT_EQ(requests.size(), 3u);
}

TEST_F(TranslateViewControllerTest, ResetsEmptyOrFillTheQuery) {
    auto c = makeController();
    view.query = "old";
    c->resetWithState("s1", "new");
    EXPECT_EQ(view.query, "new");
    EXPECT_EQ(view.state, "s1");
    c->resetWithState("s2");
    EXPECT_EQ(view.query, "");
    bool ran = false;
    // When a callback is given, the second argument becomes the action button's title, and
    // pressing that button runs the callback.
    c->resetWithState("s3", "重试", [&] { ran = true; });
    EXPECT_EQ(view.actionTitle, "重试");
    view.action();
    EXPECT_TRUE(ran);
}

TEST_F(TranslateViewControllerTest, AChosenWordIsCopiedAndTranslated) {
    auto c = makeController();
    view.actions.selectWord("apple");
    EXPECT_EQ(clipboard.text, "apple");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].q, "apple");
    EXPECT_EQ(view.query, "apple");
    // The result's copy button copies only while a result is held.
    view.actions.resultCopy();
    EXPECT_EQ(clipboard.text, "apple");
    requests[0].done("pomme", false);
    clipboard.setText("x");
    view.actions.resultCopy();
    EXPECT_EQ(clipboard.text, "pomme");
}

TEST_F(TranslateViewControllerTest, PlaysOnlyWebAddresses) {
    struct Case {
        const char* url;
        std::vector<std::string> calls;
    };
    // Only http and https addresses play, in any letter case. An empty address still pauses, and
    // any other scheme or path does nothing at all.
    const Case cases[] = {
        {"http://audio.test/a.mp3", {"pause", "play:http://audio.test/a.mp3"}},
        {"HTTPS://audio.test/a.wav", {"pause", "play:HTTPS://audio.test/a.wav"}},
        {"", {"pause"}},
        {"file:///etc/passwd", {}},
        {"/home/user/a.wav", {}},
        {"smb://host/share/a.wav", {}},
        {"httpx://audio.test/a", {}},
    };
    auto c = makeController();
    for (const auto& k : cases) {
        SCOPED_TRACE(k.url);
        played.clear();
        c->playAudioWithURL(k.url);
        EXPECT_EQ(played, k.calls);
    }
    // From the word view's pronunciation button, and from the engine's audio lookup.
    played.clear();
    view.actions.playAudio("https://audio.test/w.mp3");
    c->playAudioWithText("word", 5);
    ASSERT_EQ(engine->audioRequests.size(), 1u);
    // The engine's answer is a file address, so it is not played; only the pause and play from the
    // button are recorded.
    engine->audioRequests[0]("file:///x.wav", std::nullopt);
    EXPECT_EQ(played, (std::vector<std::string>{"pause", "play:https://audio.test/w.mp3"}));
    c->viewDidDisappear();
    // Hiding the view pauses playback.
    EXPECT_EQ(played.back(), "pause");
}

TEST_F(TranslateViewControllerTest, SwitchingTheEngineMenusRetranslates) {
    configuration.setFrom(1);
    // The stored source 1 is offered and ends up at index 1 after auto; the target 99 is not
    // offered and falls back to automatic.
    configuration.setTo(99);  // not offered: the engine's first language
    auto c = makeController();
    view.query = "hi";
    c->translateText("hi");
    c->refreshForSwitchTranslate();
    EXPECT_EQ(view.fromTitles.front(), "自动检测");
    EXPECT_EQ(view.toTitles.front(), "自动选择");
    EXPECT_EQ(view.fromTitles.size(), 3u);
    EXPECT_EQ(view.fromIndex, 1);
    EXPECT_EQ(view.toIndex, 0);
    EXPECT_EQ(configuration.to(), kTranslateLanguageAuto);
    EXPECT_EQ(requests.size(), 2u) << "clears the outstanding flag, then retries";
}

TEST_F(TranslateViewControllerTest, PictureRequestStatesFollowTheRecognition) {
    for (bool willTranslate : {true, false}) {
        SCOPED_TRACE(willTranslate);
        auto c = makeController();
        view.query = "old";
        // Starting recognition clears the query before anything is recognised.
        c->translateImage(Translate::Image());
        EXPECT_EQ(view.query, "");
        EXPECT_EQ(view.state, TranslateViewController::kRecognisingImage);
        OCRResult ocr;
        ocr.mergedText = "seen";
        // Recognised text fills the query and is copied to the clipboard.
        engine->ocrSuccess(ocr, willTranslate);
        EXPECT_EQ(view.query, "seen");
        EXPECT_EQ(clipboard.text, "seen");
        // The state shown after recognition depends on willTranslate, as this check expects.
        EXPECT_EQ(view.state, willTranslate ? TranslateViewController::kRecognisingImage
                                            : TranslateViewController::kTranslating);
        TranslateResult r;
        r.normalResults = {"vu"};
        engine->ocrDone(ocr, r, std::nullopt);
        EXPECT_FALSE(c->isTranslating());
        EXPECT_EQ(c->currentResult()->normalResults, std::vector<std::string>{"vu"});
    }
}

TEST_F(TranslateViewControllerTest, AnswersAndClicksAfterTheControllerIsGoneDoNothing) {
    auto c = makeController();
    c->viewDidAppear();
    c->translateText("hello");
    view.actions.fold(true);
    // The callbacks are copied before the reset so they can still be called after the controller
    // is gone.
    auto actions = view.actions;
    c.reset();
    EXPECT_TRUE(input.globalPointer.empty());
    requests[0].done("hola", false);
    dispatch.runPending();
    actions.queryEnter();
    actions.pin(true);
    actions.link();
    // The late answer and the stale clicks must leave the view, the requests and the workspace as
    // they were.
    EXPECT_FALSE(view.result);
    EXPECT_EQ(view.state, TranslateViewController::kLoading);
    EXPECT_EQ(requests.size(), 1u);
    EXPECT_TRUE(workspace.opened.empty());
}

}  // namespace
}  // namespace mivora

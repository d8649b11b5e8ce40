/*
 * Checks SpeechTextSplice and SpeechParsingManager. The view factory hands out
 * FakeSpeechParsingView objects that all write into one shared State, so a test reads texts,
 * layout, language lists, frame and visibility from view and fires the view's actions through
 * view.actions. Translation requests are queued in requests and answered later by calling their
 * done. This lets tests check what is sent and what happens on success, on failure, after hiding
 * and after the panel is gone. The language store is built from a small resource JSON, and the
 * expected names and codes come from there.
 */
#include <gtest/gtest.h>

#include <memory>

#include "core/language/LanguageFixture.h"
#include "fakes/FakeClipboard.h"
#include "fakes/FakeScreenGeometry.h"
#include "fakes/FakeSpeechParsingView.h"
#include "fakes/FakeSpeechSynthesizer.h"
#include "fakes/ManualDispatch.h"
#include "voice/SpeechParsingManager.h"
#include "voice/ui/PanelLanguages.h"
#include "voice/ui/SpeechTextSplice.h"

namespace mivora {
namespace {

using nlohmann::json;
using Text = SpeechParsingView::Text;
using Layout = SpeechParsingView::Layout;

TEST(SpeechTextSplice, PartialAndAppendedPieces) {
    struct Case {
        const char* shown;
        const char* lastPiece;
        const char* piece;
        const char* replaced;
    };
    const Case cases[] = {
        {"", "", "a", "a"},                           // the first partial text is appended
        {"go go", "go", "stop", "go stop"},           // only the last occurrence is replaced
        {"hello world", "xyz", "!", "hello world!"},  // piece gone (edited): appended
        {"Go", "go", "x", "Gox"},                     // case-sensitive
        {"ab", "b", "", "a"},                         // an empty partial removes the piece
        {"你好你好", "你好", "世界", "你好世界"},     // whole UTF-8 characters
        {"aaa", "aa", "b", "ab"},                     // searched backwards from the end
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        EXPECT_EQ(SpeechTextSplice::replacingLastPiece(c.shown, c.lastPiece, c.piece), c.replaced);
    }
    // appending simply joins the two strings.
    EXPECT_EQ(SpeechTextSplice::appending("a", "b"), "ab");
}

// A panel over fakes: small language lists, a recording translation request, the clipboard,
// toasts and speech.
class Panel : public test::LanguageFixture {
  protected:
    struct Request {
        std::string q, from, to;
        std::function<void(const std::string&, bool)> done;
    };

    Panel() {
        const json google = {
            {"asrLanguages",
             {{{"text", "普通话"}, {"value", "main"}}, {{"text", "英语"}, {"value", "en_us"}}}},
            {"transToLanguage",
             {{{"text", "英语"}, {"value", "en"}},
              {{"text", "法语"}, {"value", "fr"}},
              {{"text", "日语"}, {"value", "ja"}}}},
            {"transFromLanguage",
             {{{"text", "自动"}, {"value", "auto"}}, {{"text", "英语"}, {"value", "en"}}}},
        };
        // asrLanguages fill the dictation source list, transToLanguage the targets and
        // transFromLanguage the translation source list, as LanguagesPerMode shows.
        store = make(writeResources(google, nullptr));
        panel = std::make_unique<SpeechParsingManager>(SpeechParsingManager::Collaborators{
            dispatch, *store, geometry, clipboard, speech,
            [this] { return std::make_unique<test::FakeSpeechParsingView>(view); },
            [this](const std::string& q, const std::string& from, const std::string& to,
                   std::function<void(const std::string&, bool)> done) {
                requests.push_back({q, from, to, std::move(done)});
            },
            [this](const std::string& text, int64_t seconds) {
                toasts.push_back(text + "/" + std::to_string(seconds));
            }});
        // The paste block records what the panel hands on, so a test can see which translation
        // would be pasted.
        panel->setBlock([this](const std::string& text) { pasted.push_back(text); });
    }

    test::ManualDispatch dispatch;
    test::FakeScreenGeometry geometry;
    test::FakeClipboard clipboard;
    test::FakeSpeechSynthesizer speech;
    test::FakeSpeechParsingView::State view;
    std::unique_ptr<LanguageManger> store;
    std::unique_ptr<SpeechParsingManager> panel;
    std::vector<Request> requests;
    std::vector<std::string> toasts;
    std::vector<std::string> pasted;
};

TEST_F(Panel, SplicesIntoTheViewOfTheLayout) {
    panel->showWindow(1, false);
    EXPECT_EQ(view.loads, 1);
    // setRplText replaces the last piece and setRpdText appends a new one: "a", then "ab", then
    // "c" replaces "b" to give "ac", and ortext holds that last piece.
    panel->setRplText("a");
    panel->setRpdText("b");
    EXPECT_EQ(panel->getOrResultStr(), "ab");
    panel->setRplText("c");  // replaces the piece appended last
    EXPECT_EQ(panel->getOrResultStr(), "ac");
    EXPECT_EQ(panel->ortext(), "c");
    // Each of the three updates scrolled the plain text view once.
    EXPECT_EQ(view.scrolls[Text::textView], 3);

    // The translation layout splices into the editable source; a user's edit that removed the
    // last piece makes the next partial text an append.
    panel->showWindow(2, false);
    EXPECT_EQ(view.loads, 1) << "the views load once";
    EXPECT_EQ(view.texts[Text::textView], "") << "every opening empties the texts";
    EXPECT_EQ(panel->ortext(), "");
    panel->setRplText("hello");
    EXPECT_EQ(view.texts[Text::recoTextView], "hello");
    view.texts[Text::recoTextView] = "hi there";
    panel->setRplText("!");
    EXPECT_EQ(view.texts[Text::recoTextView], "hi there!");
    // In the translation layout the splice goes into the editable source view, so the plain result
    // string stays empty.
    EXPECT_EQ(panel->getOrResultStr(), "");
}

TEST_F(Panel, LanguagesPerMode) {
    store->setAudioLanguage("en_us");
    store->setAudioToLanguage("fr");
    store->setOrcToLanguage("ja");
    store->setTranToLanguage("en");
    const std::vector<std::string> dictation{"普通话", "英语"};
    const std::vector<std::string> targets{"英语", "法语", "日语"};
    struct Case {
        uint64_t mode;
        std::vector<std::string> sources;
        std::string source, target, from, to;
        Layout layout;
    };
    const Case cases[] = {
        {0, dictation, "英语", "法语", "en_us", "fr", Layout::plain},
        {1, dictation, "英语", "法语", "en_us", "fr", Layout::plain},
        {2, {"自动", "英语"}, "自动", "日语", "auto", "ja", Layout::translation},
        {3, {"自动"}, "自动", "英语", "auto", "en", Layout::translation},
    };
    // Modes 0 and 1 offer the dictation list with the stored audio language and audio-to target.
    // Mode 2 offers both transFromLanguage entries with auto chosen and the orc target. Mode 3
    // offers only auto, with the tran target.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        panel->showWindow(c.mode, false);
        EXPECT_EQ(view.sourceNames, c.sources);
        EXPECT_EQ(view.sourceTitle, c.source);
        EXPECT_EQ(view.targetNames, targets);
        EXPECT_EQ(view.targetTitle, c.target);
        EXPECT_EQ(panel->fromLanguage(), c.from);
        EXPECT_EQ(panel->toLanguage(), c.to);
        EXPECT_EQ(view.layout, c.layout);
        EXPECT_TRUE(view.visible);
    }
    // An unknown mode such as 7 gets mode 1's languages.
    EXPECT_EQ(PanelLanguages::forMode(7, *store), PanelLanguages::forMode(1, *store));
}

TEST_F(Panel, ChangingALanguageTranslatesAgainForThisOpeningOnly) {
    panel->showWindow(3, false);
    panel->setRpdText("Bonjour");
    panel->beginTranslators();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].q, "Bonjour");
    EXPECT_EQ(requests[0].from, "auto");
    EXPECT_EQ(requests[0].to, "ja");  // the profile's selection target

    // Choosing another target sends a new request for the same text at once, but the store's
    // target stays as it was.
    view.actions.transToAction("法语");
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].to, "fr");
    EXPECT_EQ(requests[1].from, "auto") << "the source is always auto";
    EXPECT_EQ(view.targetTitle, "法语");
    EXPECT_EQ(store->tranToLanguage(), "ja") << "nothing is written back";

    panel->showWindow(2, false);
    // Changing the source changes fromLanguage, yet the request it sends still uses auto, together
    // with the empty text of this new opening.
    view.actions.transFromAction("英语");
    EXPECT_EQ(panel->fromLanguage(), "en");
    EXPECT_EQ(requests.back().from, "auto");
    EXPECT_EQ(requests.back().q, "") << "an opening empties the source";

    panel->showWindow(3, false);
    EXPECT_EQ(view.targetTitle, "日语") << "the next opening reads the store again";
}

// Mode 0: pasted without dialog mode, shown with it; a failure is shown and never pasted.
TEST_F(Panel, VoiceTranslationOutcomes) {
    struct Case {
        bool dialogMode;
        bool failed;
        Layout layout;
        std::vector<std::string> pasted;
        std::string shown;
    };
    const Case cases[] = {
        {false, false, Layout::plain, {"hello"}, "hello"},
        {true, false, Layout::translation, {}, "hello"},
        {false, true, Layout::plain, {}, ""},
        {true, true, Layout::translation, {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.dialogMode) + std::to_string(c.failed));
        store->setDialogMode(c.dialogMode);
        pasted.clear();
        requests.clear();
        panel->showWindow(0, false);
        EXPECT_EQ(view.layout, c.layout);
        panel->setRplText("你");
        panel->setRpdText("你好");
        panel->beginTranslators();
        ASSERT_EQ(requests.size(), 1u);
        const std::string before = panel->getReResultStr();
        // The query is the whole source: the partial piece followed by the appended final piece.
        EXPECT_EQ(requests[0].q, "你你好");
        EXPECT_EQ(requests[0].from, "auto");
        EXPECT_EQ(requests[0].to, "en");
        // A failed answer puts the message in the error area and leaves getReResultStr at its
        // earlier value.
        requests[0].done(c.failed ? "relay said no" : "hello", c.failed);
        EXPECT_EQ(pasted, c.pasted);
        EXPECT_EQ(view.texts[Text::transTextView], c.shown);
        if (c.failed) {
            EXPECT_NE(view.error.find("relay said no"), std::string::npos);
            EXPECT_EQ(panel->getReResultStr(), before) << "a failure is no translation";
        } else {
            EXPECT_EQ(view.error, "");
            EXPECT_EQ(panel->getReResultStr(), "hello");
        }
    }

    // Other modes never hand a translation on.
    store->setDialogMode(false);
    for (uint64_t mode : {1, 2, 3}) {
        panel->showWindow(mode, false);
        panel->setRpdText("x");
        panel->beginTranslators();
        requests.back().done("y", false);
    }
    EXPECT_TRUE(pasted.empty());
}

TEST_F(Panel, EmptySourceKeepsTheTranslationAndPastesNothing) {
    panel->showWindow(0, false);
    panel->setRpdText("a");
    panel->beginTranslators();
    requests.back().done("A", false);
    pasted.clear();
    view.texts[Text::textView] = "";
    // With the source emptied, a new translation starts, but its empty failed answer must neither
    // clear the earlier "A" nor show an error.
    panel->beginTranslators();
    requests.back().done("", true);  // what the action layer answers for an empty text
    EXPECT_EQ(view.texts[Text::transTextView], "A");
    EXPECT_EQ(view.error, "");
    EXPECT_TRUE(pasted.empty());
}

TEST_F(Panel, FailureAfterTheVoiceKeyClosedTheBoxShowsItForAMoment) {
    panel->showWindow(0, false);
    panel->setRpdText("a");
    panel->hiden();  // key released
    // The failure arrives after the key released the panel, so the panel reopens to show it and
    // closes itself kErrorSeconds later; advancing 0.1 past that crosses the deadline.
    panel->beginTranslators();
    requests.back().done("timed out", true);
    EXPECT_TRUE(view.visible);
    EXPECT_NE(view.error.find("timed out"), std::string::npos);
    dispatch.advance(SpeechParsingManager::kErrorSeconds + 0.1);
    EXPECT_FALSE(view.visible);

    // A new opening in the meantime is not closed by the old failure's timer.
    panel->showWindow(0, false);
    panel->setRpdText("b");
    panel->hiden();
    panel->beginTranslators();
    requests.back().done("timed out", true);
    // Opening mode 1 clears the error, and the earlier failure's timer must leave this opening
    // visible.
    panel->showWindow(1, false);
    EXPECT_EQ(view.error, "");
    dispatch.advance(SpeechParsingManager::kErrorSeconds + 0.1);
    EXPECT_TRUE(view.visible);

    // An answer for a panel that is gone is dropped.
    panel->showWindow(0, false);
    panel->setRpdText("c");
    panel->beginTranslators();
    // The completion is kept past the panel's destruction, and calling it then must paste nothing.
    auto late = requests.back().done;
    panel.reset();
    late("x", false);
    EXPECT_TRUE(pasted.empty());
}

TEST_F(Panel, CopyAndReadAloud) {
    panel->showWindow(2, false);
    panel->setRpdText("source");
    view.actions.recoTextCopyAction();
    EXPECT_EQ(clipboard.text, "source");
    // A successful copy shows exactly one toast, formatted as its text and its 1-second duration.
    EXPECT_EQ(toasts, std::vector<std::string>{"复制成功/1"});

    clipboard.refuse = true;
    view.actions.recoTextCopyAction();
    EXPECT_EQ(toasts.size(), 1u) << "a failed write shows no toast";
    clipboard.refuse = false;
    view.actions.transTextCopyAction();  // empty: nothing to copy
    EXPECT_EQ(toasts.size(), 1u);

    // An empty translation neither copies nor reads, and a refused clipboard write shows no toast.
    view.actions.transBofangAction();  // empty: nothing read
    EXPECT_TRUE(speech.spoken.empty());
    view.actions.recoBofangAction();
    ASSERT_EQ(speech.spoken.size(), 1u);
    EXPECT_EQ(speech.spoken[0], (SpeechSynthesizer::Utterance{"source", "en-US", 0.5, 1.0, 1.0}));

    view.actions.windowCloseAction();
    EXPECT_FALSE(view.visible);
}

TEST_F(Panel, PlacedOnTheScreenUnderThePointer) {
    geometry.monitorList = {{{0, 0, 1920, 1080}, true}, {{-1280, 200, 1280, 1024}, false}};
    geometry.pointer = ScreenGeometry::Point{-5, 900};
    panel->showWindow(1, false);
    // The pointer at -5,900 lies on the left monitor, which spans x -1280 to 0 and y 200 to 1224.
    // The expected plain frame works out as 0 - 278 - 10 = -288 across and 1224 - 144 - 120 = 960
    // down, and the translation frame as 0 - 500 - 10 = -510 across and 200 + 30 = 230 down.
    EXPECT_EQ(view.frame, (ScreenGeometry::Rect{-288, 1224 - 144 - 120, 278, 120}));
    panel->showWindow(3, false);
    EXPECT_EQ(view.frame, (ScreenGeometry::Rect{-510, 230, 500, 700}));
}

}  // namespace
}  // namespace mivora

/*
 * Drives the real GTK translate window end to end on an X display. The fixture starts two loopback
 * servers, one answering the translate relay path with "Hallo " plus the query and one serving a
 * generated WAV, and points the shared ServiceSettings at the relay. The test builds a
 * TranslateWindowController whose factory yields a GtkTranslateWindow, then a
 * TranslateViewController over a GtkTranslateView, and links the two: the window hosts the view
 * and the button controller gets the view controller. That linking must happen before
 * inputTranslate or rerty can reach the view. Keys go through KeySynth, clicks through XTest, and
 * PNG shots of each stage go to a test output folder.
 */
#include <gtest/gtest.h>
#include <gtkmm/window.h>

#include <filesystem>
#include <memory>

#include "core/language/LanguageManger.h"
#include "core/net/ServiceKeys.h"
#include "core/storage/ServiceSettings.h"
#include "core/storage/UserDefaults.h"
#include "core/ui/DarkModeManager.h"
#include "fakes/FakeWorkspace.h"
#include "platform/Clipboard.h"
#include "platform/Dispatch.h"
#include "platform/InputMonitor.h"
#include "platform/KeySynth.h"
#include "platform/linux/GstAudioPlayer.h"
#include "support/ClipboardLock.h"
#include "support/GtkmmTest.h"
#include "support/LoopbackServer.h"
#include "support/Screenshot.h"
#include "support/TempHome.h"
#include "support/WavFile.h"
#include "support/X11Input.h"
#include "translate/Configuration.h"
#include "translate/button/GtkTranslateWindow.h"
#include "translate/button/TranslateWindowController.h"
#include "translate/region/RegionResultPanel.h"
#include "translate/view/GtkTranslateView.h"
#include "translate/view/TranslateViewController.h"

// X11 after every gtkmm header: its macros clash with their names.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace mivora {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
namespace keys = service_keys;

// Clicks through XTest on a connection of its own, as another client's user would.
class Pointer {
  public:
    // XOpenDisplay(nullptr) opens the display named by DISPLAY. The destructor closes it only when
    // that open succeeded.
    Pointer() : display_(XOpenDisplay(nullptr)) {}
    ~Pointer() {
        if (display_) XCloseDisplay(display_);
    }
    void moveTo(int x, int y) {
        // Screen -1 lets XTest use the current screen. The flush is needed because Xlib buffers
        // requests until then.
        XTestFakeMotionEvent(display_, -1, x, y, CurrentTime);
        XFlush(display_);
    }
    void click(int x, int y) {
        // The pointer moves first so that the press and release of button 1 land at (x, y).
        XTestFakeMotionEvent(display_, -1, x, y, CurrentTime);
        XTestFakeButtonEvent(display_, 1, True, CurrentTime);
        XTestFakeButtonEvent(display_, 1, False, CurrentTime);
        XFlush(display_);
    }

  private:
    Display* display_;
};

// The window's part of the screen as a PNG.
bool saveWindowShot(Gtk::Window& window, const fs::path& file) {
    // The predicate is never true, so this only pumps the GTK loop for 250 ms and lets pending
    // redraws reach the screen before the pixels are read.
    test::runUntil([] { return false; }, 250ms);
    int x = 0, y = 0;
    // The grab reads the root window at the window's root coordinates, so anything lying over the
    // window shows in the shot.
    window.get_window()->get_origin(x, y);
    GdkPixbuf* shot = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), x, y,
                                                 window.get_allocated_width(),
                                                 window.get_allocated_height());
    // A null pixbuf means the area could not be read, and no file is written.
    if (!shot) return false;
    const bool saved = gdk_pixbuf_save(shot, file.c_str(), "png", nullptr, nullptr);
    g_object_unref(shot);
    return saved;
}

// Every override is empty, so the region panel the button controller asks for does nothing.
struct NoPanel : RegionResultPanel {
    void showWindow(uint64_t, bool) override {}
    void setRpdText(const std::string&) override {}
    void beginTranslators() override {}
};

class TranslateViewHosted : public test::GtkmmTest {
  protected:
    TranslateViewHosted() {
        relay.on("/translate/gTranslateV2", [](const test::ServedRequest& request) {
            // value("q", "") falls back to an empty query when the body has no "q". For example, q
            // "hello" is answered with translatedText "Hallo hello", which the test checks after
            // Return.
            const auto q = nlohmann::json::parse(request.body).value("q", "");
            return test::ServedReply::json(
                nlohmann::json{{"resp_code", 0},
                               {"datas",
                                {{"data",
                                  {{"translations", {{{"translatedText", "Hallo " + q}}}}}}}}}
                    .dump());
        });
        test::ServedReply wav;
        wav.contentType = "audio/wav";
        wav.body = test::sineWav(0.3);
        sounds.on("/apple.wav", wav);
        // This local reference shadows the settings member, so the relay keys go to the
        // process-wide instance rather than the fixture's own file.
        auto& settings = ServiceSettings::shared();
        settings.set(keys::kTranslateRelayUrl, relay.url());
        settings.set(keys::kTranslateApiKey, "key");
        LanguageManger::sharedLanguageManger().setAccessToken("tok");
    }
    // The keys and dark mode live in process-wide singletons, so they are reset here to keep them
    // from leaking into later tests.
    ~TranslateViewHosted() override {
        for (const char* k : {keys::kTranslateRelayUrl, keys::kTranslateApiKey})
            ServiceSettings::shared().set(k, "");
        DarkModeManager::shared().setSystemDarkMode(false);
    }

    // Members are built in declaration order, so the temp home exists before defaults, settings
    // and configuration take paths under it.
    test::TempHome home;
    UserDefaults defaults{"prefs", home.root() / "config"};
    ServiceSettings settings{home.root() / "none.json"};
    Configuration configuration{defaults, settings, LoginItem(home.root() / "autostart", "x")};
    test::FakeWorkspace workspace;
    test::LoopbackServer relay;
    test::LoopbackServer sounds;
};

TEST_F(TranslateViewHosted, TypeTranslateFoldPinAndCloseByAnOutsideClick) {
    test::ClipboardLock focus;
    const auto out = test::testOutputFolder("TranslateView");
    // The selection-translate controller with its GTK window, as the application makes it.
    NoPanel panel;
    // The factory is called inside the controller's constructor, which the assertion below relies
    // on to find the window.
    GtkTranslateWindow* buttonWindow = nullptr;
    TranslateWindowController buttons({
        Dispatch::shared(),
        ScreenGeometry::shared(),
        Clipboard::shared(),
        workspace,
        DarkModeManager::shared(),
        [&] {
            auto w = std::make_unique<GtkTranslateWindow>();
            buttonWindow = w.get();
            return w;
        },
        [&]() -> RegionResultPanel& { return panel; },
        [] { return true; },
        [](const std::string&, int64_t) {},
        [](const std::string& key) { return key; },
        [] { return false; },
        [] { return std::string("0861D4"); },
        "",
    });
    ASSERT_NE(buttonWindow, nullptr);
    Gtk::Window& window = buttonWindow->window();
    // The window refuses the focus until a view is hosted; hosting flips this, as checked after
    // setWindow.
    EXPECT_FALSE(window.get_accept_focus()) << "the button alone never takes the focus";

    std::vector<AudioPlayer::Event> heard;
    GtkTranslateView* view = nullptr;
    auto controller = TranslateViewController::create({
        Dispatch::shared(),
        configuration,
        LanguageManger::sharedLanguageManger(),
        Clipboard::shared(),
        workspace,
        InputMonitor::shared(),
        [&] {
            // The width callback always returns 304, which keeps result layout independent of the
            // real window width.
            auto v = std::make_unique<GtkTranslateView>([&] { return 304.0; });
            view = v.get();
            return v;
        }(),
        [&] {
            // The GStreamer fakesink discards the audio, so playback completes without a sound
            // device while the handler records each event.
            auto player = std::make_unique<GstAudioPlayer>("fakesink");
            player->setEventHandler(
                [&](AudioPlayer::Event e, const std::string&) { heard.push_back(e); });
            return player;
        },
        {},
        {},
    });
    // What a composing road would do: the view in the window, the two controllers linked.
    controller->setWindow(buttonWindow->hostTranslateView(*view));
    buttons.viewController = controller;
    EXPECT_TRUE(window.get_accept_focus()) << "hosting the view, the window takes the focus";

    // Opened for typing at the pointer: the hint, and the keyboard in the query box.
    Pointer pointer;
    // The pointer is placed and the loop pumped first because inputTranslate opens the window at
    // the pointer.
    pointer.moveTo(300, 200);
    test::runUntil([] { return false; }, 100ms);
    buttons.inputTranslate();
    // Typing must wait for all three conditions. Otherwise the synthetic keys could reach another
    // window or widget.
    ASSERT_TRUE(test::runUntil([&] {
        return window.get_mapped() && view->queryView().textView().has_focus() &&
               window.has_toplevel_focus();
    }));
    EXPECT_NE(view->resultView().stateTextField().get_text().raw().find("翻译"), std::string::npos);
    EXPECT_TRUE(saveWindowShot(window, out / "input.png"));

    // Typing and Return: the relay's answer in the plain result.
    auto& keys = KeySynth::shared();
    for (KeySynth::Key k : {XK_h, XK_e, XK_l, XK_l, XK_o}) ASSERT_TRUE(keys.press(k, 0));
    ASSERT_TRUE(test::runUntil([&] { return view->queryText() == "hello"; }));
    // Return starts the translation instead of inserting a newline, so the query stays "hello".
    ASSERT_TRUE(keys.press(XK_Return, 0));
    ASSERT_TRUE(test::runUntil([&] { return controller->currentResult().has_value(); }));
    EXPECT_EQ(view->resultText(), "Hallo hello");
    EXPECT_EQ(view->queryText(), "hello") << "Return never breaks the line";
    // Exactly one relay request is made for the typed text.
    ASSERT_EQ(relay.requests().size(), 1u);
    const auto sent = nlohmann::json::parse(relay.requests()[0].body);
    EXPECT_EQ(sent["q"], "hello");
    // The target field must equal the manager's value at index 3 for the controller's current
    // target language.
    EXPECT_EQ(sent["target"], LanguageManger::sharedLanguageManger().getLanguageValue(
                                  3, controller->toLanguage()));
    EXPECT_TRUE(saveWindowShot(window, out / "light.png"));

    // Dark mode is switched on for a single shot and switched back so the later shots stay light.
    DarkModeManager::shared().setSystemDarkMode(true);
    EXPECT_TRUE(saveWindowShot(window, out / "dark.png"));
    DarkModeManager::shared().setSystemDarkMode(false);

    // A state with its action.
    int retried = 0;
    // The state comes with an action button, and clicking it runs the callback exactly once.
    controller->resetWithState("网络异常，请重试", "重试", [&] { ++retried; });
    EXPECT_TRUE(saveWindowShot(window, out / "state-action.png"));
    view->resultView().actionButton().clicked();
    EXPECT_EQ(retried, 1);

    // A word result; its pronunciation plays from the loopback server into a fake sink.
    TranslateResult word;
    word.text = "apple";
    word.wordResult = TranslateWordResult{};
    // The phonetic entry's audio address points at the loopback sound server, so playback is
    // served by this test.
    word.wordResult->phonetics = {{"英", "ˈæpl", sounds.url("/apple.wav")}};
    word.wordResult->parts = {{"n.", {"苹果", "苹果树"}}};
    word.wordResult->exchanges = {{"复数", {"apples"}}};
    word.wordResult->simpleWords = {{"apple pie", "n.", {"苹果派"}}};
    word.normalResults = {"苹果"};
    controller->refreshWithTranslateResult(word, std::nullopt);
    EXPECT_TRUE(saveWindowShot(window, out / "word.png"));
    // In this word layout the widget at index 2 is the pronunciation button. Clicking it fetches
    // the WAV once and plays it to the end.
    static_cast<Gtk::Button&>(view->resultView().wordResultView().widgetAt(2)).clicked();
    EXPECT_TRUE(test::runUntil(
        [&] { return !heard.empty() && heard.back() == AudioPlayer::Event::finished; }));
    EXPECT_EQ(sounds.requests().size(), 1u);

    // Fold: only the top buttons and the result; the top-left corner stays.
    int x0 = 0, y0 = 0;
    // The position is taken before folding so that unfolding can be checked to keep the top-left
    // corner.
    window.get_position(x0, y0);
    const int unfolded = window.get_allocated_height();
    // Folding hides the query view and sets the fold flag in the configuration; a second click
    // restores at least the unfolded height.
    view->foldButton().clicked();
    EXPECT_TRUE(configuration.isFold());
    EXPECT_TRUE(test::runUntil([&] { return window.get_allocated_height() < unfolded; }));
    EXPECT_FALSE(view->queryView().get_visible());
    EXPECT_TRUE(saveWindowShot(window, out / "folded.png"));
    view->foldButton().clicked();
    EXPECT_TRUE(test::runUntil([&] { return window.get_allocated_height() >= unfolded; }));
    int x1 = 0, y1 = 0;
    window.get_position(x1, y1);
    EXPECT_EQ(x1, x0);
    EXPECT_EQ(y1, y0);

    // rerty: the window has the focus, so the query is translated again.
    view->setQueryText("again");
    // The window holds the focus, so rerty sends the view's current query, and the second relay
    // request carries "again".
    buttons.rerty();
    ASSERT_TRUE(test::runUntil([&] { return relay.requests().size() == 2; }));
    EXPECT_EQ(nlohmann::json::parse(relay.requests()[1].body)["q"], "again");

    // Pinned, a click outside leaves the window; unpinned, it closes it.
    view->pinButton().clicked();
    EXPECT_TRUE(configuration.isPin());
    pointer.click(1000, 900);
    test::runUntil([] { return false; }, 300ms);
    EXPECT_TRUE(window.get_visible());
    view->pinButton().clicked();
    EXPECT_FALSE(configuration.isPin());
    int wx = 0, wy = 0;
    window.get_window()->get_origin(wx, wy);
    // An unpinned window stays open on a click inside it, at 150 and 20 pixels from its origin,
    // and hides on the next click outside.
    pointer.click(wx + 150, wy + 20);  // inside: stays
    test::runUntil([] { return false; }, 300ms);
    EXPECT_TRUE(window.get_visible());
    pointer.click(1000, 900);
    EXPECT_TRUE(test::runUntil([&] { return !window.get_visible(); }));
}

}  // namespace
}  // namespace mivora

/*
 * Drives ScreenRegionSelector through fakes for input, monitors, capture, clipboard, file panel,
 * toast surface and dispatch. Each test checks what show, drags, toolbar tags and hiden do to the
 * overlay window, the captured image, the toolbar and the result panel. RegionSelector builds the
 * selector from its collaborators and keeps counters and recordings of what they received.
 * RegionOcr adds a real HTTP client against a loopback OCR service, so replies, service errors and
 * network failures take the real request path. Requests can also be held and answered by hand,
 * which checks that only the newest recognition's answer is used.
 */
#include "translate/region/ScreenRegionSelector.h"

#include <gdkmm/pixbufloader.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>

#include "core/language/LanguageManger.h"
#include "core/net/BWHTTPRequest.h"
#include "core/net/ServiceKeys.h"
#include "core/storage/ServiceSettings.h"
#include "core/ui/HXToastManager.h"
#include "fakes/FakeClipboard.h"
#include "fakes/FakeFileDialog.h"
#include "fakes/FakeInputMonitor.h"
#include "fakes/FakeRegionOverlayWindow.h"
#include "fakes/FakeScreenCapture.h"
#include "fakes/FakeScreenGeometry.h"
#include "fakes/FakeToastSurface.h"
#include "fakes/ManualDispatch.h"
#include "platform/linux/SoupHttpClient.h"
#include "support/GtkmmTest.h"
#include "support/LoopbackServer.h"
#include "support/TempHome.h"

namespace mivora::test {
namespace {

using nlohmann::json;
using Point = ScreenGeometry::Point;
using Rect = ScreenGeometry::Rect;
namespace fs = std::filesystem;

// Records each panel call as one line, so a test compares the whole sequence and order of panel
// calls.
class RecordingPanel : public RegionResultPanel {
  public:
    void showWindow(uint64_t mode, bool hidden) override {
        calls.push_back("showWindow " + std::to_string(mode) + (hidden ? " hidden" : " shown"));
    }
    void setRpdText(const std::string& text) override { calls.push_back("setRpdText " + text); }
    void beginTranslators() override { calls.push_back("beginTranslators"); }
    std::vector<std::string> calls;
};

// The picture in PNG or JPEG bytes; an empty 1x1 picture when they do not decode.
Glib::RefPtr<Gdk::Pixbuf> decode(const std::string& bytes) {
    try {
        auto loader = Gdk::PixbufLoader::create();
        loader->write(reinterpret_cast<const guint8*>(bytes.data()), bytes.size());
        loader->close();
        return loader->get_pixbuf();
    } catch (const Glib::Error& e) {
        // Bytes that do not decode count as a test failure. The returned 1x1 picture lets the
        // width and height checks that follow fail plainly instead of dereferencing null.
        ADD_FAILURE() << e.what() << " (" << bytes.size() << " bytes)";
        return Gdk::Pixbuf::create(Gdk::COLORSPACE_RGB, false, 8, 1, 1);
    }
}

// Reads the whole file as bytes, in binary mode so no line endings change; a missing file gives an
// empty string.
std::string fileText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The selector over fakes: one 1280x1024 monitor, the pointer on it, a fixed clock.
class RegionSelector : public GtkmmTest {
  protected:
    RegionSelector() {
        geometry.monitorList = {{{0, 0, 1280, 1024}, true}};
        // The toast manager takes ownership of the surface. The raw pointer kept beforehand lets
        // tests read the toast's text and visibility.
        auto surface = std::make_unique<FakeToastSurface>();
        toastSurface = surface.get();
        toast = std::make_unique<HXToastManager>(std::move(surface), dispatch);
        make();
    }

    void make() {
        // The old selector goes first, because it owns the overlay window that window points to;
        // the counters then restart for the new selector.
        selector.reset();
        window = nullptr;
        windowsMade = 0;
        // Collaborators in order: input, monitors, capture, clipboard, file panel, toasts, overlay
        // window factory, result panel, and a text lookup that prefixes T: so tests see which key
        // was looked up. Then come the OCR request, the statistics sink, the parent window and the
        // clock.
        selector = std::make_unique<ScreenRegionSelector>(ScreenRegionSelector::Collaborators{
            input,
            geometry,
            capture,
            clipboard,
            files,
            *toast,
            [this] {
                // Each overlay window made is counted, and its pointer is kept for inspection
                // while the selector owns the window.
                ++windowsMade;
                auto w = std::make_unique<FakeRegionOverlayWindow>();
                window = w.get();
                return w;
            },
            [this]() -> RegionResultPanel& { return panel; },
            [](const std::string& key) { return "T:" + key; },
            [this](const std::string& image, std::function<void(const json&)> success,
                   std::function<void()> failure) {
                // A held request sends nothing. The test later calls the stored success or failure
                // callback itself, in any order.
                if (holdRequests) {
                    held.push_back({success, failure});
                    return;
                }
                // The request goes through the shared HttpClient that RegionOcr installs. answered
                // is set only after the selector's callback returns, so waiting on it waits for
                // all of the selector's handling of the reply.
                BWHTTPRequest::baiduCharacterRecognitionWithImageUrlcode(
                    image,
                    [this, success](const json& reply) {
                        success(reply);
                        answered = true;
                    },
                    [this, failure](const HttpFailure&) {
                        failure();
                        answered = true;
                    });
            },
            [this](uint64_t state, const json& datas) { statistics.push_back({state, datas}); },
            [] { return reinterpret_cast<GtkWindow*>(0x5eed); },
            [this] { return clock; },
        });
    }

    // A drag with the left button, in GDK coordinates, pressed on the overlay's selection
    // surface unless the test names another window; GDK sends the drag where the press went.
    void drag(Point from, Point to) { drag(from, to, window ? window->surface : nullptr); }
    // Every event names the same window, because GDK sends the drag and release to the window that
    // got the press. The midpoint event adds one drag step between press and release.
    void drag(Point from, Point to, GdkWindow* on) {
        input.pointer(InputMonitor::kLeftMouseDown, from, true, on);
        input.pointer(InputMonitor::kLeftMouseDragged, {(from.x + to.x) / 2, (from.y + to.y) / 2},
                      true, on);
        input.pointer(InputMonitor::kLeftMouseDragged, to, true, on);
        input.pointer(InputMonitor::kLeftMouseUp, to, true, on);
    }

    // The fake screen's pixel code (red x, green y, mod 256) of the image's top left pixel.
    static std::pair<int, int> firstPixel(const Glib::RefPtr<Gdk::Pixbuf>& image) {
        // The fake screen codes each pixel's x in red and its y in green, both mod 256, so the
        // first two bytes tell where the capture starts.
        return {image->get_pixels()[0], image->get_pixels()[1]};
    }

    FakeInputMonitor input;
    FakeScreenGeometry geometry;
    FakeScreenCapture capture;
    FakeClipboard clipboard;
    FakeFileDialog files;
    ManualDispatch dispatch;
    FakeToastSurface* toastSurface = nullptr;
    std::unique_ptr<HXToastManager> toast;
    RecordingPanel panel;
    std::vector<std::pair<uint64_t, json>> statistics;
    // Returned each time the clock collaborator is called. Tests change it between steps to set a
    // recognition's start and end readings.
    std::string clock = "2026-12-15 08:00:00";
    bool answered = false;
    // With holdRequests, OCR requests wait in held for the test to answer, in any order.
    bool holdRequests = false;
    std::vector<std::pair<std::function<void(const json&)>, std::function<void()>>> held;
    FakeRegionOverlayWindow* window = nullptr;
    int windowsMade = 0;
    std::unique_ptr<ScreenRegionSelector> selector;
};

TEST_F(RegionSelector, DragsCaptureTheSelectionAndReplaceTheToolbar) {
    selector->show();
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->visible);
    EXPECT_EQ(window->frame, (Rect{0, 0, 1280, 1024}));
    ASSERT_EQ(capture.requests.size(), 1u);  // the whole monitor, before the overlay showed
    EXPECT_EQ(capture.requests[0].pixels, (Rect{0, 0, 1280, 1024}));
    EXPECT_EQ(window->view, selector->currentView());
    EXPECT_EQ(selector->startTimeStr(), clock);

    // GDK y runs down from the top of the 1024-high monitor, so (100, 124) to (300, 224) is (100,
    // 900) to (300, 800) globally. The 1.2 inset and rounding give a 199 x 99 image starting at
    // pixel (101, 125).
    drag({100, 124}, {300, 224});
    EXPECT_GE(window->redraws, 2);
    ASSERT_TRUE(selector->capImage());
    EXPECT_EQ(selector->capImage()->get_width(), 199);
    EXPECT_EQ(selector->capImage()->get_height(), 99);
    EXPECT_EQ(firstPixel(selector->capImage()), std::make_pair(101, 125));
    EXPECT_EQ(selector->startPoint(), (Point{100, 900}));
    EXPECT_EQ(selector->endPoint(), (Point{300, 800}));
    auto* first = selector->operaView();
    ASSERT_TRUE(first);
    EXPECT_EQ(window->toolbar, first);
    // Toolbar origin: right edge 300 - 160 = 140, lower edge 800 - 42 = 758.
    EXPECT_EQ(first->frame(), (Rect{140, 758, 160, 40}));
    EXPECT_EQ(first->delegate(), selector.get());

    // A second drag, up and to the left: the old toolbar goes before the new one comes.
    drag({600, 700}, {400, 400});
    // For (600, 700) to (400, 400), the left edge 401.2 rounds to 401 and the right edge 600 gives
    // width 199. The top 401.2 rounds to 401 and the bottom 700 gives height 299.
    EXPECT_EQ(selector->capImage()->get_width(), 199);
    EXPECT_EQ(selector->capImage()->get_height(), 299);
    EXPECT_EQ(firstPixel(selector->capImage()), std::make_pair(401 % 256, 401 % 256));
    // toolbars records every toolbar set on the window: the first one, nullptr when it is removed,
    // then the new one.
    ASSERT_EQ(window->toolbars.size(), 3u);
    EXPECT_EQ(window->toolbars[1], nullptr);
    EXPECT_EQ(window->toolbars[2], selector->operaView());
    // 440 = 600 - 160. The lower edge in view coordinates is 1024 - 700 = 324, which gives 324 -
    // 42 = 282.
    EXPECT_EQ(selector->operaView()->frame(), (Rect{440, 282, 160, 40}));

    // A click, or a drag at most 1.0 wide whatever its height: nothing changes.
    const auto image = selector->capImage();
    drag({50, 50}, {50, 50});
    drag({50, 50}, {51, 900});
    EXPECT_EQ(selector->capImage(), image);
    EXPECT_EQ(window->toolbars.size(), 3u);

    // Ctrl+Q again (press and release) keeps everything and takes no new picture.
    auto* view = selector->currentView();
    auto* toolbar = selector->operaView();
    // Each show while shown only brings the window to the front again: three shows in all give
    // three fronts and still one capture.
    selector->show();
    selector->show();
    EXPECT_EQ(capture.requests.size(), 1u);
    EXPECT_EQ(selector->currentView(), view);
    EXPECT_EQ(selector->operaView(), toolbar);
    EXPECT_EQ(selector->capImage(), image);
    EXPECT_EQ(window->fronts, 3);

    // A tag outside 200-203 does nothing.
    selector->operaSelectTag(204);
    selector->operaSelectTag(199);
    EXPECT_TRUE(window->visible);
    EXPECT_EQ(selector->operaView(), toolbar);

    // Escape: the overlay goes, the view's monitor stops; the image stays.
    selector->hiden();
    // Once hidden, the local pointer monitor is gone, so the drag that follows reaches no
    // selection and the image stays.
    EXPECT_FALSE(window->visible);
    EXPECT_EQ(window->view, nullptr);
    EXPECT_EQ(window->toolbar, nullptr);
    EXPECT_EQ(selector->currentView(), nullptr);
    EXPECT_EQ(selector->operaView(), nullptr);
    EXPECT_TRUE(input.localPointer.empty());
    EXPECT_EQ(selector->capImage(), image);
    drag({100, 100}, {500, 500});
    EXPECT_EQ(selector->capImage(), image);

    // Shown again: a new picture and a new view, with no selection.
    selector->show();
    // A second capture request shows that a fresh picture was taken; the new view's start point is
    // the default one.
    EXPECT_EQ(capture.requests.size(), 2u);
    ASSERT_TRUE(selector->currentView());
    EXPECT_EQ(selector->currentView()->startPoint(), (Point{}));
    EXPECT_EQ(selector->operaView(), nullptr);
}

// A press elsewhere than on the selection surface (a toolbar button, another window of ours)
// is GTK's: neither it nor its drag and release touch the selection, however far it moves.
TEST_F(RegionSelector, OnlyAPressOnTheOverlayBeginsASelection) {
    selector->show();
    drag({100, 124}, {300, 224});
    const auto image = selector->capImage();
    auto* toolbar = selector->operaView();
    ASSERT_TRUE(image && toolbar);
    // Both GdkWindow pointers are addresses of a local byte and the byte after it. They are only
    // compared with the overlay's surface, never dereferenced.
    char elsewhere = 0;
    auto* button = reinterpret_cast<GdkWindow*>(&elsewhere);
    auto* homeWindow = reinterpret_cast<GdkWindow*>(&elsewhere + 1);
    struct Case {
        const char* name;
        GdkWindow* on;
        Point from, to;
    };
    const Case cases[] = {
        {"a click on Copy that moves 3 px sideways", button, {280, 250}, {283, 250}},
        {"a click on Copy that moves 3 px diagonally", button, {280, 250}, {283, 253}},
        {"a drag in another window of ours", homeWindow, {500, 500}, {900, 800}},
        {"an event GDK gave no window", nullptr, {500, 500}, {900, 800}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The redraw count taken before the drag shows that none of these events redrew the
        // overlay.
        const int redraws = window->redraws;
        drag(c.from, c.to, c.on);
        EXPECT_EQ(selector->capImage(), image);
        EXPECT_EQ(selector->operaView(), toolbar);
        EXPECT_EQ(selector->startPoint(), (Point{100, 900}));
        EXPECT_EQ(selector->endPoint(), (Point{300, 800}));
        EXPECT_EQ(window->redraws, redraws);
        EXPECT_EQ(selector->currentView()->startPoint(), (Point{100, 900}));
    }
    // A drag and release with no press of the surface before them count for nothing either.
    input.pointer(InputMonitor::kLeftMouseDragged, {700, 700}, true, window->surface);
    input.pointer(InputMonitor::kLeftMouseUp, {700, 700}, true, window->surface);
    EXPECT_EQ(selector->operaView(), toolbar);

    // The toolbar click itself reaches the selector through GTK.
    selector->operaSelectTag(ScreenshotOperaView::kCopy);
    // Copy writes the very image captured before these events, so none of them replaced it.
    EXPECT_EQ(clipboard.image, image);
}

TEST_F(RegionSelector, EscapeWhileHiddenChangesNothing) {
    selector->hiden();
    selector->hiden();
    // Hiding with nothing shown makes no window, adds no pointer monitor and takes no picture.
    EXPECT_EQ(windowsMade, 0);
    EXPECT_TRUE(input.localPointer.empty());
    EXPECT_TRUE(capture.requests.empty());
    EXPECT_FALSE(selector->isShown());
}

TEST_F(RegionSelector, OverlayFollowsThePointerAcrossMonitors) {
    // Two monitors of different heights; the pointer on the right one.
    geometry.monitorList = {{{0, 0, 1280, 1024}, true}, {{1280, 0, 800, 600}, false}};
    geometry.pointer = Point{1500, 100};
    // The capture and the overlay both take the frame of the monitor under the pointer, the 800 x
    // 600 one at x 1280.
    selector->show();
    ASSERT_EQ(capture.requests.size(), 1u);
    EXPECT_EQ(capture.requests[0].monitor.frame, (Rect{1280, 0, 800, 600}));
    EXPECT_EQ(window->frame, (Rect{1280, 0, 800, 600}));

    // GDK (1300, 100) to (1500, 300): x 1301.2 - 1280 rounds to 21, and 1500 - 1280 = 220 gives a
    // width of 199; y 101.2 to 300 gives 199. The pixel code carries the global x, hence 1301 mod
    // 256. In view coordinates the toolbar sits at 220 - 160 = 60 and 600 - 300 - 42 = 258.
    drag({1300, 100}, {1500, 300});
    ASSERT_TRUE(selector->capImage());
    EXPECT_EQ(selector->capImage()->get_width(), 199);
    EXPECT_EQ(selector->capImage()->get_height(), 199);
    EXPECT_EQ(firstPixel(selector->capImage()), std::make_pair(1301 % 256, 101));
    // The toolbar in the right monitor's view coordinates.
    EXPECT_EQ(selector->operaView()->frame(), (Rect{60, 258, 160, 40}));

    // Released between the monitors (below the right one): the primary monitor stands in for
    // the screen under the pointer, and the capture is cut to the pictured monitor.
    drag({1300, 100}, {1500, 800});
    // The bottom edge, GDK 800, lies below the 600-high monitor and is cut to 600, leaving 600 -
    // 101 = 499 rows.
    ASSERT_TRUE(selector->capImage());
    EXPECT_EQ(selector->capImage()->get_width(), 199);
    EXPECT_EQ(selector->capImage()->get_height(), 499);

    // Ctrl+Q on the other monitor moves the overlay there with a picture of that monitor.
    geometry.pointer = Point{100, 100};
    selector->show();
    ASSERT_EQ(capture.requests.size(), 2u);
    EXPECT_EQ(capture.requests[1].monitor.frame, (Rect{0, 0, 1280, 1024}));
    EXPECT_EQ(window->frame, (Rect{0, 0, 1280, 1024}));
    selector->show();
    EXPECT_EQ(capture.requests.size(), 2u);
}

TEST_F(RegionSelector, FlatSelectionGetsAToolbarButNoImage) {
    clipboard.text = "older";
    selector->show();
    drag({100, 300}, {300, 300});  // no height after the inset
    ASSERT_TRUE(selector->operaView());
    // The flat drag still gets a toolbar, because the capture rectangle exists with a height of
    // -1.2, but its picture area is empty, so there is no image.
    EXPECT_FALSE(selector->capImage());

    // Copy keeps what another application put on the clipboard, and says why nothing came.
    selector->operaSelectTag(ScreenshotOperaView::kCopy);
    // Neither an image nor a text write happens, so the other application's text survives. The
    // error toast shows the looked-up key.
    EXPECT_EQ(clipboard.imageWrites, 0);
    EXPECT_EQ(clipboard.writes, 0);
    EXPECT_EQ(clipboard.text, "older");
    EXPECT_FALSE(window->visible);
    EXPECT_EQ(toastSurface->text, "T:image error");
    EXPECT_TRUE(toastSurface->visible);
    // The toast stays for 2 seconds: still up at 1.9, gone by 2.1.
    dispatch.advance(1.9);
    EXPECT_TRUE(toastSurface->visible);
    dispatch.advance(0.2);
    EXPECT_FALSE(toastSurface->visible);

    selector->show();
    drag({100, 300}, {300, 300});
    selector->operaSelectTag(ScreenshotOperaView::kRecognise);
    EXPECT_EQ(toastSurface->text, "T:image error");
    EXPECT_TRUE(toastSurface->visible);
    EXPECT_FALSE(answered);  // no request
    dispatch.advance(2.1);
    EXPECT_FALSE(toastSurface->visible);
    // A refused recognition never reaches the panel.
    EXPECT_TRUE(panel.calls.empty());
}

TEST_F(RegionSelector, CopyPutsTheImageOnTheClipboard) {
    selector->show();
    drag({100, 124}, {300, 224});
    selector->operaSelectTag(ScreenshotOperaView::kCopy);
    // The clipboard holds the same image object that the selector captured.
    EXPECT_EQ(clipboard.image, selector->capImage());
    EXPECT_FALSE(window->visible);
    EXPECT_EQ(selector->operaView(), nullptr);
}

TEST_F(RegionSelector, SavesThroughTheFilePanelAtomically) {
    // Pointing the shared dispatch at the manual one lets runPending show the file panel at a
    // known point. It is reset at the end.
    Dispatch::setShared(&dispatch);
    TempHome home;
    const fs::path folder = home.root() / "shots";
    fs::create_directories(folder);
    std::ofstream(folder / "plain") << "a file, not a folder";
    // A folder named like an image file makes a save to that name fail.
    fs::create_directories(folder / "taken.png");  // a folder where the image would go
    struct Case {
        const char* name;
        std::optional<std::string> chosen;  // none: cancelled
        std::string written;                // "" for nothing written
        const char* magic;
        bool failed;
    };
    // Only png, jpg and jpeg, in any letter case, are kept as extensions; any other name gets .png
    // appended. The choice a becomes a.png, which the first case already wrote, so the image goes
    // to a (2).png instead of replacing it.
    const Case cases[] = {
        {"png", "a.png", "a.png", "\x89PNG", false},
        {"jpg", "b.jpg", "b.jpg", "\xFF\xD8\xFF", false},
        {"jpeg, upper case", "c.JPEG", "c.JPEG", "\xFF\xD8\xFF", false},
        {"no extension gets .png", "d", "d.png", "\x89PNG", false},
        {"beside, never over, a file the panel did not ask about", "a", "a (2).png", "\x89PNG",
         false},
        {"another extension gets .png", "e.gif", "e.gif.png", "\x89PNG", false},
        {"cancel writes nothing", std::nullopt, "", "", false},
        {"a parent that is a file", "plain/f.png", "", "", true},
        {"a target that is a folder", "taken.png", "", "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        selector->show();
        drag({100, 124}, {300, 224});
        // The toast is cleared by hand so each case checks only its own toast.
        toastSurface->visible = false;
        toastSurface->text.clear();
        // Comparing the folder's entry count before and after proves that exactly one file, or
        // none, was added, so no temporary file is left behind.
        const auto before = std::distance(fs::directory_iterator(folder), {});
        if (c.chosen)
            files.scriptAnswer({(folder / *c.chosen).string()});
        else
            files.scriptCancel();
        selector->operaSelectTag(ScreenshotOperaView::kSave);
        EXPECT_FALSE(window->visible);  // the overlay is gone before the panel shows
        // The file panel shows only once the pending dispatched work runs.
        dispatch.runPending();
        const auto& shown = files.shown.back();
        EXPECT_TRUE(shown.save);
        EXPECT_TRUE(shown.options.canCreateFolders);
        ASSERT_EQ(shown.options.filters.size(), 1u);
        EXPECT_EQ(shown.options.filters[0].extensions,
                  (std::vector<std::string>{"png", "jpg", "jpeg"}));
        // The parent is the pointer that the parent-window collaborator returned.
        EXPECT_EQ(shown.options.parent, reinterpret_cast<GtkWindow*>(0x5eed));

        const auto after = std::distance(fs::directory_iterator(folder), {});
        if (c.written.empty()) {
            EXPECT_EQ(after, before);  // no partial or temporary file either
        } else {
            EXPECT_EQ(after, before + 1);
            const std::string bytes = fileText(folder / c.written);
            // rfind from position 0 matches only when the magic bytes open the file.
            EXPECT_EQ(bytes.rfind(c.magic, 0), 0u);
            const auto image = decode(bytes);
            EXPECT_EQ(image->get_width(), 199);
            EXPECT_EQ(image->get_height(), 99);
        }
        EXPECT_EQ(toastSurface->visible, c.failed);
        if (c.failed) {
            EXPECT_EQ(toastSurface->text, "T:保存失败");
        }
    }
    // The folder that stood in the way is still a folder, and still empty.
    EXPECT_TRUE(fs::is_directory(folder / "taken.png"));
    EXPECT_TRUE(fs::is_empty(folder / "taken.png"));
    Dispatch::setShared(nullptr);
}

// Against a loopback OCR service with a token held.
class RegionOcr : public RegionSelector {
  protected:
    // Requests use a real HTTP client. A token and automatic source language are set before each
    // test, and the service URL and token are cleared after it.
    void SetUp() override {
        HttpClient::setShared(&client);
        LanguageManger::sharedLanguageManger().setAccessToken("tok");
        LanguageManger::sharedLanguageManger().setOrcFromLanguage("auto");
    }
    void TearDown() override {
        HttpClient::setShared(nullptr);
        ServiceSettings::shared().set(service_keys::kOcrServiceUrl, "");
        LanguageManger::sharedLanguageManger().setAccessToken(std::nullopt);
    }
    TempHome home;
    SoupHttpClient client;
};

TEST_F(RegionOcr, RecognisedLinesReachThePanelAndFailuresOnlyToasts) {
    struct Case {
        const char* name;
        std::optional<ServedReply> reply;  // none: nothing listens
        int scale;
        std::vector<std::string> panel;
        std::string toast;  // "" when the toast is closed at the end; else shown for 2 s
        std::string log;    // a line the request logs
    };
    const std::vector<std::string> abc = {"showWindow 2 shown", "setRpdText a\nb\nc\n",
                                          "beginTranslators"};
    // 150 copies of a three-byte UTF-8 character make 450 bytes. The expected toast keeps the
    // first 300 bytes, that is 100 characters.
    const std::string longMessage = [] {
        std::string m;
        for (int i = 0; i < 150; ++i) m += "错";
        return m;
    }();
    // On success the panel gets mode 2, then the lines each ending in a line feed, then
    // translation starts, and the toast closes. An empty or missing result gives an empty-content
    // toast. A service error shows its message when that message is text. HTTP 500 and a closed
    // port only log and close the toast.
    const Case cases[] = {
        {"three lines", ServedReply::json(
                            R"({"words_result":[{"words":"a"},{"words":"b"},{"words":"c"}]})"),
         1, abc, "", "识别成功"},
        {"three lines at scale 2",
         ServedReply::json(R"({"words_result":[{"words":"a"},{"words":"b"},{"words":"c"}]})"), 2,
         abc, "", "识别成功"},
        {"an empty result", ServedReply::json(R"({"words_result":[],"words_result_num":0})"), 1,
         {}, "T:识别内容为空", "识别成功"},
        {"no words_result and no error", ServedReply::json(R"({"log_id":5})"), 1, {},
         "T:识别内容为空", "识别成功"},
        // A quota or key problem is no empty picture: the service's own words are shown.
        {"a service error",
         ServedReply::json(
             R"({"error_code":17,"error_msg":"Open api daily request limit reached"})"),
         1, {}, "T:Recognition failed: Open api daily request limit reached",
         "识别失败 17 Open api daily request limit reached"},
        {"an error code alone", ServedReply::json(R"({"error_code":"216201"})"), 1, {},
         "T:Recognition failed", "识别失败 216201"},
        {"an error message alone", ServedReply::json(R"({"error_msg":"image size error"})"), 1,
         {}, "T:Recognition failed: image size error", "识别失败  image size error"},
        {"a code and a message that are no number or text",
         ServedReply::json(R"({"error_code":{"a":[1,2]},"error_msg":["m"]})"), 1, {},
         "T:Recognition failed", "识别失败  \n"},
        {"a long message, cut to 100 characters",
         ServedReply::json(nlohmann::json{{"error_code", 282000}, {"error_msg", longMessage}}
                               .dump()),
         1, {}, "T:Recognition failed: " + longMessage.substr(0, 300), "识别失败 282000"},
        {"HTTP 500", ServedReply::json(R"({"words_result":[{"words":"a"}]})", 500), 1, {}, "",
         "识别失败"},
        {"a closed port", std::nullopt, 1, {}, "", "识别失败"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackServer ocr;
        if (c.reply) ocr.on("/rest/2.0/ocr/v1/general_basic", *c.reply);
        // With no reply to serve, the URL names a closed port, so the request fails to connect.
        ServiceSettings::shared().set(
            service_keys::kOcrServiceUrl,
            c.reply ? ocr.url() : "http://127.0.0.1:" + std::to_string(LoopbackServer::closedPort()));
        // c.scale goes into the monitor entry and multiplies the expected JPEG size.
        geometry.monitorList = {{{0, 0, 1280, 1024}, true, {}, c.scale}};
        panel.calls.clear();
        statistics.clear();
        answered = false;
        clock = "2026-12-15 08:00:00";

        selector->show();
        drag({100, 124}, {300, 224});
        selector->operaSelectTag(ScreenshotOperaView::kRecognise);
        EXPECT_FALSE(window->visible);
        EXPECT_EQ(toastSurface->text, "T:正在识别,请稍后...");
        EXPECT_TRUE(toastSurface->visible);
        // Changing the clock after the request is sent makes the reply's reading the end time, a
        // duration of 7 seconds.
        clock = "2026-12-15 08:00:07";  // the reply comes later
        // Stdout is captured while the main loop runs, which is when the request logs its outcome.
        testing::internal::CaptureStdout();
        const bool done = runMainLoopUntil([&] { return answered; });
        const std::string log = testing::internal::GetCapturedStdout();
        ASSERT_TRUE(done);
        EXPECT_NE(log.find(c.log), std::string::npos) << log;
        // For a failure the success line must be absent, so a failed reply is never also logged as
        // recognised.
        if (c.log.rfind("识别失败", 0) == 0) {
            EXPECT_EQ(log.find("识别成功"), std::string::npos) << log;
        }

        EXPECT_EQ(panel.calls, c.panel);
        EXPECT_EQ(toastSurface->visible, !c.toast.empty());
        if (!c.toast.empty()) {
            EXPECT_EQ(toastSurface->text, c.toast);
            dispatch.advance(1.9);
            EXPECT_TRUE(toastSurface->visible);
            dispatch.advance(0.2);
            EXPECT_FALSE(toastSurface->visible);
        }
        if (c.panel.empty()) {
            EXPECT_TRUE(statistics.empty());
        } else {
            ASSERT_EQ(statistics.size(), 1u);
            // The statistics event has state 2, a fixed function name, both clock readings and
            // their difference in seconds.
            EXPECT_EQ(statistics[0].first, 2u);
            EXPECT_EQ(statistics[0].second,
                      (json{{"tovel_stat_function", "截屏翻译"},
                            {"tovel_data_start", "2026-12-15 08:00:00"},
                            {"tovel_data_end", "2026-12-15 08:00:07"},
                            {"tovel_data_duration", 7.0}}));
        }
        // A closed port received no request, so there is no image to check.
        if (!c.reply) continue;
        // The image field: Base64 of a JPEG as large as the capture in device pixels.
        ASSERT_EQ(ocr.requests().size(), 1u);
        const auto fields = HttpClient::decodeFields(ocr.requests()[0].body);
        ASSERT_FALSE(fields.empty());
        EXPECT_EQ(fields[0].first, "image");
        gsize size = 0;
        guchar* bytes = g_base64_decode(fields[0].second.c_str(), &size);
        const std::string jpeg(reinterpret_cast<const char*>(bytes), size);
        g_free(bytes);
        EXPECT_EQ(jpeg.rfind("\xFF\xD8\xFF", 0), 0u);
        const auto image = decode(jpeg);
        // At scale 2 the 199 x 99 capture is 398 x 198 device pixels.
        EXPECT_EQ(image->get_width(), 199 * c.scale);
        EXPECT_EQ(image->get_height(), 99 * c.scale);
    }
}

TEST_F(RegionOcr, AReplyAfterTheSelectorIsGoneIsDropped) {
    LoopbackServer ocr;
    auto reply = ServedReply::json(R"({"words_result":[{"words":"late"}]})");
    // The reply is delayed 0.2 seconds so the selector can be destroyed while the request is in
    // flight.
    reply.delay = 0.2;
    ocr.on("/rest/2.0/ocr/v1/general_basic", reply);
    ServiceSettings::shared().set(service_keys::kOcrServiceUrl, ocr.url());
    selector->show();
    drag({100, 124}, {300, 224});
    selector->operaSelectTag(ScreenshotOperaView::kRecognise);
    selector.reset();
    // The fixture's wrapper still runs and sets answered. The panel and statistics staying
    // untouched shows that the late reply was dropped.
    ASSERT_TRUE(runMainLoopUntil([&] { return answered; }));
    EXPECT_TRUE(panel.calls.empty());
    EXPECT_TRUE(statistics.empty());
}

// Two recognitions in a row: whichever order the answers come in, only the newest one's shows,
// with the start time of its own selection; an older answer shows nothing, closes no toast and
// sends no statistics event.
TEST_F(RegionSelector, OnlyTheNewestRecognitionIsAnswered) {
    // Both requests wait in held: index 0 is the first selection's and index 1 the second's. Each
    // case answers them in its own order.
    holdRequests = true;
    const json oldText = {{"words_result", {{{"words", "old"}}}}};
    const json newText = {{"words_result", {{{"words", "new"}}}}};
    const json quota = {{"error_code", 17}, {"error_msg", "limit"}};
    struct Answer {
        size_t request;             // 0 the older, 1 the newer
        std::optional<json> reply;  // none: the request failed
    };
    struct Case {
        const char* name;
        std::vector<Answer> answers;
        std::vector<std::string> panel;
        std::string toast;  // "" when closed
        uint64_t seed = 0;       // where the numbering stands before
        bool showAgain = false;  // the overlay is shown again before the answers come
    };
    const std::vector<std::string> shown = {"showWindow 2 shown", "setRpdText new\n",
                                            "beginTranslators"};
    // A newer failure leaves the toast closed and the panel empty, and a newer service error
    // leaves its own toast. In every case the older answer changes nothing.
    const Case cases[] = {
        {"the older reply comes last", {{1, newText}, {0, oldText}}, shown, ""},
        {"the older reply comes first", {{0, oldText}, {1, newText}}, shown, ""},
        {"across the end of the numbering", {{1, newText}, {0, oldText}}, shown, "",
         std::numeric_limits<uint64_t>::max() - 1},
        {"an older failure after a newer service error", {{1, quota}, {0, std::nullopt}}, {},
         "T:Recognition failed: limit"},
        {"an older reply after a newer failure", {{1, std::nullopt}, {0, oldText}}, {}, ""},
        {"an older service error before the newer reply", {{0, quota}, {1, newText}}, shown, ""},
        {"the overlay shown again while the answers come", {{1, newText}, {0, oldText}}, shown, "",
         0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        held.clear();
        panel.calls.clear();
        statistics.clear();
        // setSeed sets where request numbering stands, so one case crosses the top of uint64_t.
        selector->setSeed(c.seed);
        clock = "2026-12-15 08:00:00";
        selector->show();
        drag({100, 124}, {300, 224});
        selector->operaSelectTag(ScreenshotOperaView::kRecognise);
        clock = "2026-12-15 08:00:05";
        selector->show();
        drag({400, 124}, {600, 224});
        selector->operaSelectTag(ScreenshotOperaView::kRecognise);
        ASSERT_EQ(held.size(), 2u);
        // Showing the overlay again still lets the newest recognition's answer through.
        if (c.showAgain) {
            clock = "2026-12-15 08:00:07";
            selector->show();
        }
        clock = "2026-12-15 08:00:09";

        testing::internal::CaptureStdout();
        for (const auto& a : c.answers) {
            const bool newest = a.request == 1;
            if (a.reply)
                held[a.request].first(*a.reply);
            else
                held[a.request].second();
            if (!newest) {
                // Dropped: the newer one's progress toast or answer stays as it was.
                const bool newerAnswered = a.request != c.answers.front().request;
                if (!newerAnswered) {
                    EXPECT_TRUE(toastSurface->visible);
                    EXPECT_EQ(toastSurface->text, "T:正在识别,请稍后...");
                    EXPECT_TRUE(panel.calls.empty());
                }
            }
        }
        const std::string log = testing::internal::GetCapturedStdout();
        EXPECT_EQ(panel.calls, c.panel);
        EXPECT_EQ(toastSurface->visible, !c.toast.empty());
        if (!c.toast.empty()) {
            EXPECT_EQ(toastSurface->text, c.toast);
        }
        if (c.panel.empty()) {
            EXPECT_TRUE(statistics.empty());
        } else {
            ASSERT_EQ(statistics.size(), 1u);
            // The start time is the second selection's reading, and 4 seconds runs from that
            // reading to the one taken before the answers.
            EXPECT_EQ(statistics[0].second["tovel_data_start"], "2026-12-15 08:00:05");
            EXPECT_EQ(statistics[0].second["tovel_data_duration"], 4.0);
        }
        // One line for the dropped answer, naming its number.
        const uint64_t older = c.seed == std::numeric_limits<uint64_t>::max() - 1 ? 0 : c.seed + 1;
        const std::string dropped = "过滤失效的网络回调 ";
        EXPECT_NE(log.find(dropped + std::to_string(older) + "\n"), std::string::npos) << log;
        // find and rfind agree only when the line appears exactly once.
        EXPECT_EQ(log.find(dropped), log.rfind(dropped)) << log;
        // Advancing 3 seconds lets any toast close before the next case.
        dispatch.advance(3);
    }
}

// Each entry that is an object with a string words field becomes one line ending in a line feed,
// even when the string is empty. Other entries are skipped. A words_result that is missing or is
// not an array gives empty text.
TEST(RegionOcrText, LinesEachEndWithALineFeed) {
    struct Case {
        const char* reply;
        const char* text;
    };
    const Case cases[] = {
        {R"({"words_result":[{"words":"a"},{"words":"b"},{"words":"c"}]})", "a\nb\nc\n"},
        {R"({"words_result":[{"words":""},{"words":"x y"}]})", "\nx y\n"},
        {R"({"words_result":[{"words":7},{"location":{}},"z",{"words":"ok"}]})", "ok\n"},
        {R"({"words_result":{"words":"a"}})", ""},
        {R"({"words_result":[]})", ""},
        {R"({})", ""},
        {R"([])", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ScreenRegionSelector::recognisedText(json::parse(c.reply)), c.text) << c.reply;
}

}  // namespace
}  // namespace mivora::test

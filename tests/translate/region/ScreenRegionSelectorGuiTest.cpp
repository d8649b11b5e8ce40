#include <gdkmm/general.h>
#include <gdkmm/pixbufloader.h>
#include <gtest/gtest.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/window.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <nlohmann/json.hpp>

#include "core/language/LanguageManger.h"
#include "core/net/ServiceKeys.h"
#include "core/storage/ServiceSettings.h"
#include "platform/Clipboard.h"
#include "platform/InputMonitor.h"
#include "platform/KeySynth.h"
#include "profiles/keys/LocalEventTool.h"
#include "support/ClipboardLock.h"
#include "support/GtkmmTest.h"
#include "support/LoopbackServer.h"
#include "support/Screenshot.h"
#include "support/TempHome.h"
#include "support/X11Input.h"
#include "translate/region/GtkRegionOverlayWindow.h"
#include "translate/region/ScreenRegionSelector.h"
#include "voice/SpeechParsingManager.h"

// Xlib's macros clash with gtkmm and GoogleTest: it comes last.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace mivora {
namespace {

using namespace std::chrono_literals;
using Point = ScreenGeometry::Point;
namespace fs = std::filesystem;
namespace keys = service_keys;

// The test's own X client playing the pointer.
class Pointer {
  public:
    Pointer() : display_(XOpenDisplay(nullptr)) {}
    ~Pointer() {
        if (display_) XCloseDisplay(display_);
    }
    explicit operator bool() const { return display_ != nullptr; }
    void moveTo(Point p) {
        XTestFakeMotionEvent(display_, -1, int(p.x), int(p.y), CurrentTime);
        XFlush(display_);
    }
    void button(bool down) {
        XTestFakeButtonEvent(display_, 1, down, CurrentTime);
        XFlush(display_);
    }

  private:
    Display* display_;
};

// The pattern's pixel at (x, y) of its window: every pixel differs from its neighbours.
guint8 red(int x) {
    return static_cast<guint8>(x);
}
guint8 green(int y) {
    return static_cast<guint8>(y * 3);
}
constexpr guint8 kBlue = 0x40;

Glib::RefPtr<Gdk::Pixbuf> patternImage(int width, int height) {
    auto image = Gdk::Pixbuf::create(Gdk::COLORSPACE_RGB, false, 8, width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            guint8* p = image->get_pixels() + y * image->get_rowstride() + x * 3;
            p[0] = red(x);
            p[1] = green(y);
            p[2] = kBlue;
        }
    return image;
}

Glib::RefPtr<Gdk::Pixbuf> decode(const std::string& bytes) {
    auto loader = Gdk::PixbufLoader::create();
    loader->write(reinterpret_cast<const guint8*>(bytes.data()), bytes.size());
    loader->close();
    return loader->get_pixbuf();
}

// How far an image is from the pattern it shows, whose top left pixel lies at (x0, y0) of the
// pattern: the largest difference of any channel, and the mean one.
struct Distance {
    int worst = 0;
    double mean = 0;
};
Distance patternDistance(const Glib::RefPtr<Gdk::Pixbuf>& image, int x0, int y0) {
    Distance d;
    double sum = 0;
    for (int y = 0; y < image->get_height(); ++y)
        for (int x = 0; x < image->get_width(); ++x) {
            const guint8* p =
                image->get_pixels() + y * image->get_rowstride() + x * image->get_n_channels();
            for (int diff : {std::abs(p[0] - red(x0 + x)), std::abs(p[1] - green(y0 + y)),
                             std::abs(p[2] - kBlue)}) {
                d.worst = std::max(d.worst, diff);
                sum += diff;
            }
        }
    d.mean = sum / (3.0 * image->get_width() * image->get_height());
    return d;
}

// A window of a known pattern, 400 x 300 at (200, 150), the shared selector and the test's
// pointer.
class RegionOcrEndToEnd : public test::GtkmmTest {
  protected:
    static constexpr Point kOrigin{200, 150};
    static constexpr Point kFrom{250, 200}, kTo{450, 350};

    void showPattern() {
        lock.emplace();
        target.set_title("pattern");
        target.set_decorated(false);
        area.set_size_request(400, 300);
        area.signal_draw().connect([this](const Cairo::RefPtr<Cairo::Context>& cr) {
            Gdk::Cairo::set_source_pixbuf(cr, pattern, 0, 0);
            cr->paint();
            return true;
        });
        target.add(area);
        target.move(int(kOrigin.x), int(kOrigin.y));
        target.show_all();
        ASSERT_TRUE(test::showFocused(target));
        test::runUntil([] { return false; }, 300ms);  // drawn
        ASSERT_TRUE(pointer);
        pointer.moveTo(kFrom);
    }
    bool overlayShown() {
        auto* overlay = dynamic_cast<GtkRegionOverlayWindow*>(&selector.mainWindow());
        return test::runUntil([&] {
            auto w = overlay ? overlay->window().get_window() : Glib::RefPtr<Gdk::Window>();
            return selector.isShown() && w && w->is_viewable();
        });
    }
    // The drag over the overlay, from kFrom to kTo; true once the toolbar is there.
    bool dragSelection() {
        pointer.moveTo(kFrom);
        pointer.button(true);
        for (int i = 1; i <= 4; ++i)
            pointer.moveTo({kFrom.x + (kTo.x - kFrom.x) * i / 4, kFrom.y + (kTo.y - kFrom.y) * i / 4});
        pointer.button(false);
        return test::runUntil([&] { return selector.operaView() != nullptr; });
    }
    // A click in the middle of a toolbar button; the pointer moves by slip between press and
    // release, as it does on a touchpad.
    void clickToolbar(int64_t tag, Point slip = {}) {
        const auto& bar = selector.operaView()->frame();
        const auto frame = ScreenGeometry::shared().screenUnderPointer()->frame;
        const double x = bar.x + (tag - ScreenshotOperaView::kRecognise) * 40 + 20;
        const Point at{frame.x + x, frame.y + frame.height - bar.y - bar.height + 20};
        pointer.moveTo(at);
        test::runUntil([] { return false; }, 100ms);
        pointer.button(true);
        if (slip.x != 0 || slip.y != 0) {
            pointer.moveTo({at.x + slip.x / 2, at.y + slip.y / 2});
            pointer.moveTo({at.x + slip.x, at.y + slip.y});
        }
        pointer.button(false);
    }

    // The pointer, the keyboard and the clipboard are the display's; taken by showPattern(), as
    // the pasting process runs this test too.
    std::optional<test::ClipboardLock> lock;
    test::TempHome home;
    const Glib::RefPtr<Gdk::Pixbuf> pattern = patternImage(400, 300);
    Gtk::Window target;
    Gtk::DrawingArea area;
    Pointer pointer;
    ScreenRegionSelector& selector = ScreenRegionSelector::sharedScreenRegionSelector();
};

// Ctrl+Q, a drag over a window with a known pattern and the recognise button: the OCR service
// gets a JPEG of exactly the selection, and the result panel shows the text and its
// translation in its OCR layout.
TEST_F(RegionOcrEndToEnd, DragRecogniseAndTranslate) {
    auto& settings = ServiceSettings::shared();
    test::LoopbackServer ocr;
    ocr.on("/rest/2.0/ocr/v1/general_basic",
           test::ServedReply::json(R"({"words_result":[{"words":"Hello"},{"words":"world"}]})"));
    test::LoopbackServer relay;
    relay.on("/translate/gTranslateV2",
             test::ServedReply::json(
                 R"({"resp_code":0,"datas":{"data":{"translations":[{"translatedText":"Hallo Welt"}]}}})"));
    settings.set(keys::kOcrServiceUrl, ocr.url());
    settings.set(keys::kTranslateRelayUrl, relay.url());
    settings.set(keys::kTranslateApiKey, "key");
    LanguageManger::sharedLanguageManger().setAccessToken("tok");
    showPattern();

    LocalEventTool::startEventMonitoring(
        InputMonitor::shared(), [&] { selector.show(); }, [&] { selector.hiden(); });
    // Ctrl+Q: shown on the press and again on the release.
    KeySynth::shared().press(XK_q, KeySynth::kControl);
    ASSERT_TRUE(overlayShown());
    test::runUntil([] { return false; }, 300ms);  // the release's second show
    ASSERT_TRUE(selector.currentView());
    const auto picture = selector.currentView()->picture();
    ASSERT_TRUE(picture);
    // Neither show pictured the overlay: the pattern is there undimmed.
    EXPECT_EQ(patternDistance(Gdk::Pixbuf::create_subpixbuf(picture, int(kOrigin.x),
                                                            int(kOrigin.y), 400, 300),
                              0, 0)
                  .worst,
              0);

    ASSERT_TRUE(dragSelection());
    const auto image = selector.capImage();
    ASSERT_TRUE(image);
    // Left and top edges 1.2 inwards, right and bottom edges kept: 199 x 149 from (251, 201).
    EXPECT_EQ(image->get_width(), 199);
    EXPECT_EQ(image->get_height(), 149);
    EXPECT_EQ(patternDistance(image, 51, 51).worst, 0);

    test::runUntil([] { return false; }, 300ms);
    const auto out = test::testOutputFolder("RegionOcr");
    EXPECT_TRUE(test::saveScreenshot(out / "overlay.png"));

    clickToolbar(ScreenshotOperaView::kRecognise);
    auto& panel = SpeechParsingManager::sharedSpeechParsingManager();
    ASSERT_TRUE(test::runUntil([&] {
        return panel.windowModel() == 2 && panel.transText() == "Hallo Welt";
    })) << panel.windowModel()
        << " " << panel.transText();
    EXPECT_FALSE(selector.isShown());
    ASSERT_TRUE(panel.view());
    EXPECT_EQ(panel.view()->text(SpeechParsingView::Text::recoTextView), "Hello\nworld\n");
    test::runUntil([] { return false; }, 300ms);
    EXPECT_TRUE(test::saveScreenshot(out / "panel.png"));

    // What the OCR service got: a JPEG of the selection.
    ASSERT_EQ(ocr.requests().size(), 1u);
    const auto fields = HttpClient::decodeFields(ocr.requests()[0].body);
    ASSERT_FALSE(fields.empty());
    gsize size = 0;
    guchar* bytes = g_base64_decode(fields[0].second.c_str(), &size);
    const auto jpeg = decode(std::string(reinterpret_cast<const char*>(bytes), size));
    g_free(bytes);
    EXPECT_EQ(jpeg->get_width(), 199);
    EXPECT_EQ(jpeg->get_height(), 149);
    EXPECT_LT(patternDistance(jpeg, 51, 51).mean, 6);  // lossy, but the same picture
    ASSERT_EQ(relay.requests().size(), 1u);
    EXPECT_EQ(nlohmann::json::parse(relay.requests()[0].body)["q"], "Hello\nworld\n");

    panel.hiden();
    LocalEventTool::stopMonitoring();
    for (const char* k : {keys::kOcrServiceUrl, keys::kTranslateRelayUrl, keys::kTranslateApiKey})
        settings.set(k, "");
}

// A click on Copy whose pointer moves 3 px between press and release is still a click: the
// region's image is copied and the selection stays as it was.
TEST_F(RegionOcrEndToEnd, AToolbarClickThatMovesAFewPixelsStaysAClick) {
    showPattern();
    selector.show();
    ASSERT_TRUE(overlayShown());
    ASSERT_TRUE(dragSelection());
    const auto image = selector.capImage();
    const Point start = selector.startPoint(), end = selector.endPoint();
    const auto bar = selector.operaView()->frame();

    clickToolbar(ScreenshotOperaView::kCopy, {3, 3});
    const bool clicked = test::runUntil([&] { return !selector.isShown(); });
    if (!clicked && selector.operaView()) {
        EXPECT_EQ(selector.operaView()->frame(), bar) << "the toolbar moved";
    }
    ASSERT_TRUE(clicked) << "the click was lost";
    EXPECT_EQ(selector.capImage(), image);
    EXPECT_EQ(selector.startPoint(), start);
    EXPECT_EQ(selector.endPoint(), end);

    Glib::RefPtr<Gdk::Pixbuf> copied;
    bool read = false;
    Clipboard::shared().readImage([&](Glib::RefPtr<Gdk::Pixbuf> i) {
        copied = std::move(i);
        read = true;
    });
    ASSERT_TRUE(test::runUntil([&] { return read; }));
    ASSERT_TRUE(copied);
    EXPECT_EQ(copied->get_width(), 199);
    EXPECT_EQ(copied->get_height(), 149);
    EXPECT_EQ(patternDistance(copied, 51, 51).worst, 0);
}

constexpr const char* kReaderEnv = "MIVORA_REGION_COPY_READER";

// Copy: another process pastes exactly the selected pixels.
TEST_F(RegionOcrEndToEnd, CopyIsPastedByAnotherProcess) {
    if (const char* folder = std::getenv(kReaderEnv)) {  // the other process
        bool read = false;
        Clipboard::shared().readImage([&](Glib::RefPtr<Gdk::Pixbuf> image) {
            if (image) image->save((fs::path(folder) / "image.png").string(), "png");
            read = true;
        });
        ASSERT_TRUE(test::runUntil([&] { return read; }));
        return;
    }
    showPattern();
    selector.show();
    ASSERT_TRUE(overlayShown());
    ASSERT_TRUE(dragSelection());
    clickToolbar(ScreenshotOperaView::kCopy);
    ASSERT_TRUE(test::runUntil([&] { return !selector.isShown(); }));

    // The reader runs while this process keeps serving the clipboard from its main loop.
    const fs::path folder = test::testOutputFolder("RegionOcr") / "pasted";
    fs::remove_all(folder);
    fs::create_directories(folder);
    gchar** env = g_environ_setenv(g_get_environ(), kReaderEnv, folder.c_str(), TRUE);
    const std::string exe = fs::read_symlink("/proc/self/exe").string();
    const std::string filter = "--gtest_filter=RegionOcrEndToEnd.CopyIsPastedByAnotherProcess";
    const char* argv[] = {exe.c_str(), filter.c_str(), nullptr};
    GPid pid = 0;
    const bool started = g_spawn_async(nullptr, const_cast<gchar**>(argv), env,
                                       G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr, &pid, nullptr);
    g_strfreev(env);
    ASSERT_TRUE(started);
    std::optional<gint> status;
    g_child_watch_add(
        pid, [](GPid, gint s, gpointer data) { *static_cast<std::optional<gint>*>(data) = s; },
        &status);
    test::runUntil([&] { return status.has_value(); });
    g_spawn_close_pid(pid);
    ASSERT_TRUE(status && g_spawn_check_wait_status(*status, nullptr));
    ASSERT_TRUE(fs::exists(folder / "image.png"));
    const auto pasted = Gdk::Pixbuf::create_from_file((folder / "image.png").string());
    EXPECT_EQ(pasted->get_width(), 199);
    EXPECT_EQ(pasted->get_height(), 149);
    EXPECT_EQ(patternDistance(pasted, 51, 51).worst, 0);
}

}  // namespace
}  // namespace mivora

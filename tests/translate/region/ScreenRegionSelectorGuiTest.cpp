#include <gdkmm/general.h>
#include <gdkmm/pixbufloader.h>
#include <gtest/gtest.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/window.h>

#include <cstdlib>
#include <nlohmann/json.hpp>

#include "core/language/LanguageManger.h"
#include "core/net/ServiceKeys.h"
#include "core/storage/ServiceSettings.h"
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

using RegionOcrEndToEnd = test::GtkmmTest;

// Ctrl+Q, a drag over a window with a known pattern and the recognise button: the OCR service
// gets a JPEG of exactly the selection, and the result panel shows the text and its
// translation in its OCR layout.
TEST_F(RegionOcrEndToEnd, DragRecogniseAndTranslate) {
    test::ClipboardLock lock;  // the pointer and the keyboard are the display's
    test::TempHome home;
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

    // The pattern, 400 x 300 at (200, 150).
    const Point origin{200, 150};
    const auto pattern = patternImage(400, 300);
    Gtk::Window target;
    target.set_title("pattern");
    target.set_decorated(false);
    Gtk::DrawingArea area;
    area.set_size_request(400, 300);
    area.signal_draw().connect([&](const Cairo::RefPtr<Cairo::Context>& cr) {
        Gdk::Cairo::set_source_pixbuf(cr, pattern, 0, 0);
        cr->paint();
        return true;
    });
    target.add(area);
    target.move(int(origin.x), int(origin.y));
    target.show_all();
    ASSERT_TRUE(test::showFocused(target));
    test::runUntil([] { return false; }, 300ms);  // drawn

    auto& selector = ScreenRegionSelector::sharedScreenRegionSelector();
    LocalEventTool::startEventMonitoring(
        InputMonitor::shared(), [&] { selector.show(); }, [&] { selector.hiden(); });
    Pointer pointer;
    ASSERT_TRUE(pointer);
    const Point from{250, 200}, to{450, 350};
    pointer.moveTo(from);

    // Ctrl+Q: shown on the press and again on the release.
    KeySynth::shared().press(XK_q, KeySynth::kControl);
    auto* overlay = dynamic_cast<GtkRegionOverlayWindow*>(&selector.mainWindow());
    ASSERT_TRUE(overlay);
    ASSERT_TRUE(test::runUntil(
        [&] {
            auto w = overlay->window().get_window();
            return selector.isShown() && w && w->is_viewable();
        },
        5s));
    test::runUntil([] { return false; }, 300ms);  // the release's second show
    ASSERT_TRUE(selector.currentView());
    const auto picture = selector.currentView()->picture();
    ASSERT_TRUE(picture);
    // Neither show pictured the overlay: the pattern is there undimmed.
    EXPECT_EQ(patternDistance(Gdk::Pixbuf::create_subpixbuf(picture, int(origin.x),
                                                            int(origin.y), 400, 300),
                              0, 0)
                  .worst,
              0);

    // The drag, over the overlay.
    pointer.button(true);
    for (int i = 1; i <= 4; ++i)
        pointer.moveTo({from.x + (to.x - from.x) * i / 4, from.y + (to.y - from.y) * i / 4});
    pointer.button(false);
    ASSERT_TRUE(test::runUntil([&] { return selector.operaView() != nullptr; }, 5s));
    const auto image = selector.capImage();
    ASSERT_TRUE(image);
    // Left and top edges 1.2 inwards, right and bottom edges kept: 199 x 149 from (251, 201).
    EXPECT_EQ(image->get_width(), 199);
    EXPECT_EQ(image->get_height(), 149);
    EXPECT_EQ(patternDistance(image, 51, 51).worst, 0);

    test::runUntil([] { return false; }, 300ms);
    const auto out = test::testOutputFolder("RegionOcr");
    EXPECT_TRUE(test::saveScreenshot(out / "overlay.png"));

    // The recognise button, under the selection's right edge.
    const auto& bar = selector.operaView()->frame();
    const auto frame = ScreenGeometry::shared().screenUnderPointer()->frame;
    const Point button{frame.x + bar.x + 20, frame.y + frame.height - bar.y - bar.height + 20};
    pointer.moveTo(button);
    test::runUntil([] { return false; }, 100ms);
    pointer.button(true);
    pointer.button(false);

    auto& panel = SpeechParsingManager::sharedSpeechParsingManager();
    ASSERT_TRUE(test::runUntil(
        [&] { return panel.windowModel() == 2 && panel.transText() == "Hallo Welt"; }, 10s))
        << panel.windowModel() << " " << panel.transText();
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

}  // namespace
}  // namespace mivora

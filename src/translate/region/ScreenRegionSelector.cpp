/*
 * Drives a screenshot-region session. show() takes a picture of the monitor under the pointer,
 * places the overlay window over it and installs a selection view. When a drag ends, the view's
 * completion stores the image and drag points and puts up a four-button toolbar. The buttons lead
 * to recognition, saving, copying or cancelling, and each closes the session through hiden(),
 * which drops the view, toolbar and picture. Recognition sends the image as Base64 to the
 * recognise collaborator and hands the text to the result panel, while a seed counter and a shared
 * alive flag let callbacks from a stale request or a destroyed selector be dropped.
 */
#include "translate/region/ScreenRegionSelector.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <limits>

#include "core/AESEncryptTool.h"
#include "core/Coding.h"
#include "core/Log.h"
#include "core/ValidUtf8.h"
#include "core/net/BWHTTPRequest.h"
#include "core/storage/AtomicFile.h"
#include "core/ui/HXToastManager.h"
#include "core/ui/ImagePZ.h"
#include "platform/Clipboard.h"
#include "platform/FileDialog.h"
#include "platform/ScreenCapture.h"
#include "translate/region/RegionGeometry.h"

namespace mivora {

namespace {

// Uses symlink_status, so a dangling symlink still counts as taken; a path whose status cannot be
// read counts as free.
bool taken(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

// Example: "/tmp/Shot.JPG" gives "jpg"; a path with no extension gives an empty string.
std::string lowercaseExtension(const std::string& path) {
    std::string ext = std::filesystem::path(path).extension().string();
    if (!ext.empty()) ext.erase(0, 1);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext;
}

bool hasPixels(const Glib::RefPtr<Gdk::Pixbuf>& image) {
    return image && image->get_width() > 0 && image->get_height() > 0;
}

}  // namespace

ScreenRegionSelector::ScreenRegionSelector(Collaborators collaborators)
    : c_(std::move(collaborators)) {}

// Callbacks hold weak pointers to alive_, which expire once the member itself is destroyed with
// this object. Detaching toolbar and view first leaves the window with no pointer to either while
// they are destroyed.
ScreenRegionSelector::~ScreenRegionSelector() {
    *alive_ = false;
    if (window_) {
        window_->setToolbar(nullptr);
        window_->setContentView(nullptr);
    }
}

std::string ScreenRegionSelector::text(const std::string& key) const {
    // Without a localizer the key itself is shown.
    return c_.localized ? c_.localized(key) : key;
}

void ScreenRegionSelector::createConfig() {
    // The panel is fetched only once and the first pointer kept; with no factory spManager_ stays
    // null and recognised text is not shown.
    if (!spManager_ && c_.resultPanel) spManager_ = &c_.resultPanel();
}

void ScreenRegionSelector::show() {
    // Taken on each show() and later copied into the recognition request, so a statistic spans
    // from opening the overlay to the recognised text.
    startTimeStr_ = c_.now ? c_.now() : coding::hx_getCurrentDateString();
    createConfig();
    auto& window = mainWindow();
    // With no screen under the pointer, the window keeps its previous frame and picture.
    if (const auto screen = c_.geometry.screenUnderPointer()) {
        // The picture is taken while the overlay does not cover that monitor: when it was
        // hidden, or before it moves over from another one.
        if (!window.isVisible() || !pictured_ || pictured_->frame != screen->frame) {
            picture_ = c_.capture.capture(*screen);
            if (!picture_) HXLog("the screen under the pointer could not be read");
            pictured_ = screen;
        }
        window.setFrame(screen->frame);
    }
    auto& view = scrReView();
    // The view's frame is the monitor's size at origin 0,0, because view coordinates are relative
    // to the overlay.
    if (pictured_) {
        view.setScreen(*pictured_, picture_);
        view.setFrame({0, 0, pictured_->frame.width, pictured_->frame.height});
    }
    window.setContentView(&view);
    window.makeKeyAndOrderFront();
}

void ScreenRegionSelector::hiden() {
    // The window is ordered out and the view's monitor removed before the view is destroyed, and
    // the window's content pointer is cleared so it never points at a destroyed view.
    if (window_) window_->orderOut();
    if (view_) {
        view_->removeMonitor();
        if (window_) window_->setContentView(nullptr);
        view_.reset();
    }
    removeOperaView();
    // Dropping both forces the next show() to capture afresh; capImage_ is left alone, so a
    // button's action can still use it after this call.
    picture_.reset();
    pictured_.reset();
}

RegionOverlayWindow& ScreenRegionSelector::mainWindow() {
    // Created on first use and kept across sessions; hiden() only orders it out.
    if (!window_) window_ = c_.makeWindow();
    return *window_;
}

ScreenRegionView& ScreenRegionSelector::scrReView() {
    if (view_) return *view_;
    // The initial frame is the primary monitor's size at the origin, or empty without one; show()
    // resets it to the pictured monitor's size.
    const auto primary = ScreenGeometry::primaryOf(c_.geometry.monitors());
    const ScreenGeometry::Rect frame =
        primary ? ScreenGeometry::Rect{0, 0, primary->frame.width, primary->frame.height}
                : ScreenGeometry::Rect{};
    view_ = std::make_unique<ScreenRegionView>(
        frame, c_.input, c_.geometry,
        [this] {
            if (window_) window_->setNeedsDisplay();
        },
        [this]() -> GdkWindow* { return window_ ? window_->selectionSurface() : nullptr; });
    view_->setCompletion([this, weak = std::weak_ptr<bool>(alive_)](
                             Glib::RefPtr<Gdk::Pixbuf> image, ScreenGeometry::Point start,
                             ScreenGeometry::Point end) {
        // A completion arriving after the selector is gone is ignored.
        if (weak.expired()) return;
        capImage_ = std::move(image);
        startPoint_ = start;
        endPoint_ = end;
        // Each finished drag replaces the toolbar: the old one is detached before a new one is
        // built at the new drag's corner.
        removeOperaView();
        createOperaView();
    });
    return *view_;
}

void ScreenRegionSelector::removeOperaView() {
    if (!operaView_) return;
    if (window_) window_->setToolbar(nullptr);
    operaView_.reset();
}

void ScreenRegionSelector::createOperaView() {
    operaView_ =
        std::make_unique<ScreenshotOperaView>(RegionGeometry::toolbarFrame(startPoint_, endPoint_));
    // Button clicks come back to operaSelectTag through this delegate.
    operaView_->setDelegate(this);
    mainWindow().setToolbar(operaView_.get());
}

void ScreenRegionSelector::operaSelectTag(int64_t tag) {
    switch (tag) {
        case ScreenshotOperaView::kRecognise:
            imageUpdate();
            break;
        case ScreenshotOperaView::kSave:
            saveImage();
            break;
        case ScreenshotOperaView::kCancel:
            hiden();
            break;
        case ScreenshotOperaView::kCopy:
            copyImage();
            break;
        // Unknown tags are ignored.
        default:
            break;
    }
}

std::vector<uint8_t> ScreenRegionSelector::compressImage(const Glib::RefPtr<Gdk::Pixbuf>& image,
                                                         double quality) {
    return pz::pz_JPEGData(image, quality);
}

uint64_t ScreenRegionSelector::nextSeed() {
    // The maximum value is never handed out. Example: from max-2 the calls return max-1, then 0.
    seed_ += 1;
    if (seed_ == std::numeric_limits<uint64_t>::max()) seed_ = 0;
    return seed_;
}

bool ScreenRegionSelector::isCurrent(uint64_t number) const {
    // Only the newest request's number matches; every earlier callback is logged and dropped.
    if (seed_ == number) return true;
    HXLog("过滤失效的网络回调 {}", number);
    return false;
}

void ScreenRegionSelector::imageUpdate() {
    hiden();
    // A newer recognition makes every older one's answer stale, also when it sends nothing.
    const uint64_t number = nextSeed();
    c_.toast.showText(text("正在识别,请稍后..."));
    const auto jpeg = compressImage(capImage_, kJpegQuality);
    // Base64's characters are all allowed in a URL query, so the text goes as it is.
    // The bytes themselves: a text Base64 helper would stop at JPEG's first zero byte.
    const std::string image = AESEncryptTool::base64Encode(jpeg);
    // When compression yields no bytes the encoding is empty, so an error toast is shown and no
    // request goes out.
    if (image.empty()) {
        c_.toast.showText(text("image error"), kToastSeconds);
        return;
    }
    const std::weak_ptr<bool> weak = alive_;
    c_.recognise(
        image,
        [this, weak, number, start = startTimeStr_](const nlohmann::json& reply) {
            if (!weak.expired() && isCurrent(number)) translatoras(reply, start);
        },
        [this, weak, number] {
            // The second callback only hides the progress toast, and only for the current request.
            if (!weak.expired() && isCurrent(number)) c_.toast.hidden();
        });
}

// Example: {"words_result":[{"words":"Hi"},{"x":1},{"words":"there"}]} gives "Hi\nthere\n"; each
// kept line ends with a newline, and any other reply shape gives an empty string.
std::string ScreenRegionSelector::recognisedText(const nlohmann::json& reply) {
    std::string text;
    if (!reply.is_object()) return text;
    const auto lines = reply.find("words_result");
    if (lines == reply.end() || !lines->is_array()) return text;
    for (const auto& line : *lines) {
        if (!line.is_object()) continue;
        const auto words = line.find("words");
        if (words == line.end() || !words->is_string()) continue;
        text += words->get<std::string>();
        text += '\n';
    }
    return text;
}

void ScreenRegionSelector::translatoras(const nlohmann::json& reply,
                                        const std::string& startTime) {
    // Service errors are checked before any text is read, so an error reply never reaches the
    // panel or the statistics.
    if (const auto error = BWHTTPRequest::ocrServiceError(reply)) {
        // Told apart from an empty picture: a quota or key problem is the service's to name.
        std::string shown = text(kRecognitionFailed);
        if (!error->message.empty())
            shown += ": " + error->message.substr(
                                0, utf8PrefixBytes(error->message, kServiceMessageChars));
        c_.toast.hidden();
        c_.toast.showText(shown, kToastSeconds);
        return;
    }
    const std::string recognised = recognisedText(reply);
    // Empty recognition shows a message but records no statistic, since functionStatistics is
    // reached only past this point.
    if (recognised.empty()) {
        c_.toast.showText(text("识别内容为空"), kToastSeconds);
        return;
    }
    c_.toast.hidden();
    createConfig();
    if (spManager_) {
        // The panel is opened in screen-OCR mode, then given the text, then told to translate.
        spManager_->showWindow(RegionResultPanel::kScreenOcrMode, false);
        spManager_->setRpdText(recognised);
        spManager_->beginTranslators();
    }
    functionStatistics(startTime);
}

void ScreenRegionSelector::functionStatistics(const std::string& startTime) {
    const std::string end = c_.now ? c_.now() : coding::hx_getCurrentDateString();
    const nlohmann::json datas = {
        {"tovel_stat_function", "截屏翻译"},
        {"tovel_data_start", startTime},
        {"tovel_data_end", end},
        {"tovel_data_duration", coding::timeIntervalBetweenTimeString(startTime, end)},
    };
    // With no statistics collaborator the record is built and dropped.
    if (c_.statistics) c_.statistics(kFunctionState, datas);
}

void ScreenRegionSelector::saveImage() {
    hiden();
    FileDialog::Options options;
    options.canCreateFolders = true;
    options.filters = {{"PNG, JPEG", {"png", "jpg", "jpeg"}}};
    options.parent = c_.homeWindow ? c_.homeWindow() : nullptr;
    // The image of this click is saved, whatever is captured while the panel is open.
    c_.files.save(options, [this, weak = std::weak_ptr<bool>(alive_),
                            image = capImage_](std::optional<std::string> path) {
        // A cancelled dialog gives no path, and the answer is dropped if the selector is gone.
        if (weak.expired() || !path) return;
        writeImage(image, *path);
    });
}

void ScreenRegionSelector::writeImage(const Glib::RefPtr<Gdk::Pixbuf>& image, std::string path) {
    const std::string ext = lowercaseExtension(path);
    std::vector<uint8_t> data;
    // The typed extension decides the format, case-insensitively; anything other than jpg, jpeg or
    // png is saved as PNG under a new name ending in .png.
    if (ext == "jpg" || ext == "jpeg") {
        data = compressImage(image, kSavedJpegQuality);
    } else {
        // Example: "shot.bmp" becomes "shot.bmp.png", or "shot.bmp (2).png" when that name exists.
        if (ext != "png") path = pngBeside(path);
        data = pz::pz_PNGData(image);
    }
    if (data.empty()) {
        HXLog("no image to save");
        c_.toast.showText(text("image error"), kToastSeconds);
        return;
    }
    // Any value returned describes the failure; on success nothing is shown.
    if (const auto problem = AtomicFile::write(path, data)) {
        HXLog("image not saved: {}", *problem);
        c_.toast.showText(text("保存失败"), kToastSeconds);
    }
}

std::string ScreenRegionSelector::pngBeside(const std::string& chosen) {
    // The panel asked about replacing the chosen name only: an existing file of the longer
    // name is kept, and the image goes beside it.
    std::string target = chosen + ".png";
    // Numbers run from 2 to 9999; once the loop ends at 10000 the last name is returned, taken or
    // not.
    for (int n = 2; taken(target) && n < 10000; ++n)
        target = chosen + " (" + std::to_string(n) + ").png";
    return target;
}

void ScreenRegionSelector::copyImage() {
    // The clipboard is emptied only for an image to take its place: what another application
    // put there stays when there is nothing to copy.
    if (!hasPixels(capImage_)) {
        hiden();
        HXLog("no image to copy");
        c_.toast.showText(text("image error"), kToastSeconds);
        return;
    }
    // A refused clipboard write is only logged; the session closes either way.
    if (!c_.clipboard.setImage(capImage_)) HXLog("the clipboard did not take the image");
    hiden();
}

Glib::RefPtr<Gdk::Pixbuf> ScreenRegionSelector::captureBackgroundImage(
    const ScreenGeometry::Rect& rect) {
    // With no view there is nothing to capture from, and an empty pixbuf comes back.
    return view_ ? view_->captureBackgroundImage(rect) : Glib::RefPtr<Gdk::Pixbuf>();
}

}  // namespace mivora

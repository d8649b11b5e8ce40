/*
 * Drives the firmware-update window. refreshDatas() records an offer's address and version, and
 * saveFile() checks in the background whether the image and a matching .version record are already
 * on disk. Otherwise download() fetches the image and writes both files atomically, and only then
 * does the update button become sensitive. updateAction() reads the image and hands it to the
 * engine: at once over Bluetooth LE when the connection mode is 2, or a second after the USB
 * opening report. The engine's delegate callbacks then drive the progress bar and status line.
 * Every background step captures the offer_ number and a weak pointer, so results for a superseded
 * offer or a destroyed controller are dropped.
 */
#include "device/firmware/AppUpdateWindowController.h"

#include <fmt/format.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/grid.h>
#include <gtkmm/stylecontext.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "core/HXUserInfoData.h"
#include "core/Log.h"
#include "core/storage/Paths.h"
#include "core/ui/WindowPZ.h"
#include "device/firmware/FirmwareRoads.h"
#include "device/firmware/FirmwareWindowStyle.h"
#include "device/firmware/OTAManagerTest.h"
#include "platform/HttpClient.h"

namespace mivora {

namespace fs = std::filesystem;

namespace {

// Appended to the image path to name the record of the version the image was fetched for, e.g.
// m1.bin gives m1.bin.version.
constexpr const char* kVersionSuffix = ".version";

// A label of the window, left-aligned, with the given style class when there is one.
Gtk::Label* label(const char* styleClass = nullptr) {
    auto* l = Gtk::make_managed<Gtk::Label>("");
    l->set_xalign(0);
    l->set_line_wrap(true);
    if (styleClass) l->get_style_context()->add_class(styleClass);
    return l;
}

// Reads the whole file in binary mode, so no newline translation; nullopt only when it cannot be
// opened, so an empty file yields an empty string.
std::optional<std::string> readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Temporary file and rename: a reader sees the old file or the whole new one.
bool writeAtomically(const fs::path& path, const void* data, size_t size) {
    // The temporary sits next to the target, e.g. m1.bin.part, so the rename stays within one
    // directory.
    fs::path part = path;
    part += ".part";
    {
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
        out.close();
        // Checked after close() so that a failure flushing the last buffered bytes counts too.
        if (!out) return false;
    }
    std::error_code ec;
    fs::rename(part, path, ec);
    if (ec) fs::remove(part, ec);
    return !ec;
}

fs::path versionFileOf(const fs::path& image) {
    fs::path record = image;
    record += kVersionSuffix;
    return record;
}

// The image is kept only for the version it was fetched for.
bool isCached(const fs::path& image, const std::string& version) {
    std::error_code ec;
    // A missing, non-regular or empty file is never cached; ec is tested last because file_size
    // reports its error through ec rather than throwing.
    if (!fs::is_regular_file(image, ec) || fs::file_size(image, ec) == 0 || ec) return false;
    // Compares the record's whole contents with no trimming, so "1.2\n" does not match "1.2"; a
    // missing record gives nullopt, which never equals a string.
    return readText(versionFileOf(image)) == version;
}

// Strings pass as they are, null becomes empty, and anything else becomes its JSON text, e.g. the
// number 12 becomes "12".
std::string versionText(const nlohmann::json& value) {
    if (value.is_string()) return value.get<std::string>();
    if (value.is_null()) return "";
    return value.dump();
}

}  // namespace

std::shared_ptr<AppUpdateWindowController> AppUpdateWindowController::create(
    OTAManagerTest& engine, FirmwareRoads& roads, HttpClient& http, HXUserInfoData& userInfo,
    Dispatch& dispatch, Look look) {
    return std::make_shared<AppUpdateWindowController>(engine, roads, http, userInfo, dispatch,
                                                       std::move(look));
}

AppUpdateWindowController::AppUpdateWindowController(OTAManagerTest& engine, FirmwareRoads& roads,
                                                     HttpClient& http, HXUserInfoData& userInfo,
                                                     Dispatch& dispatch, Look look)
    : engine_(engine),
      roads_(roads),
      http_(http),
      userInfo_(userInfo),
      dispatch_(dispatch),
      look_(std::move(look)) {}

// Cancels the pending fetch and the USB start timer first, then drops the appearance observation,
// whose callbacks hold the raw window pointer; the screen-wide sheet is removed because it was
// added to the screen, not the window.
AppUpdateWindowController::~AppUpdateWindowController() {
    if (download_) download_->cancel();
    usbStart_.cancel();
    appearance_.reset();
    if (css_) Gtk::StyleContext::remove_provider_for_screen(Gdk::Screen::get_default(), css_);
}

std::string AppUpdateWindowController::localized(const std::string& key) const {
    // Without a lookup the key itself is shown, so the source texts appear as written.
    return look_.localized ? look_.localized(key) : key;
}

std::string AppUpdateWindowController::failureText() const {
    if (!failure_) return "";
    const auto& [key, detail] = *failure_;
    // E.g. a failure with detail "timeout" shows the localized key followed by ": timeout"; the
    // detail itself is never localized.
    return detail.empty() ? localized(key) : localized(key) + ": " + detail;
}

Gtk::Window& AppUpdateWindowController::window() {
    // Builds the window lazily and without a parent, so the OTA callbacks and showFailure() can
    // touch widgets before any showWindow().
    if (!window_) windowDidLoad(nullptr);
    return *window_;
}

void AppUpdateWindowController::showWindow(Gtk::Window* home) {
    const bool first = !window_;
    if (first) windowDidLoad(home);
    applyTexts();
    window_->show_all();
    // Centring over home happens only when the window is first built.
    if (first && home) {
        pz::setCenterX(*window_, pz::centerX(*home));
        pz::setCenterY(*window_, pz::centerY(*home));
    }
    window_->present();
}

void AppUpdateWindowController::windowDidLoad(Gtk::Window* home) {
    window_ = std::make_unique<Gtk::Window>();
    window_->set_resizable(false);
    window_->set_default_size(440, -1);
    if (home) window_->set_transient_for(*home);
    // Closing only hides: the controller and its texts stay for the next offer.
    window_->signal_delete_event().connect([this](GdkEventAny*) {
        cancelAction();
        // Returning true stops GTK's default handler, which would destroy the window.
        return true;
    });

    // As the pages lay out: a heading, a panel of rows, then what goes on and the buttons.
    bgView = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 16);
    bgView->set_margin_top(24);
    bgView->set_margin_bottom(24);
    bgView->set_margin_start(28);
    bgView->set_margin_end(28);
    titleLab = label(firmwareStyle::kHeading);

    auto* panel = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
    panel->get_style_context()->add_class(firmwareStyle::kPanel);
    // Each row puts its title on the left and its value right-aligned on the right, filling the
    // two label pointers passed by reference.
    auto row = [panel](Gtk::Label*& title, Gtk::Label*& value) {
        auto* r = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
        r->get_style_context()->add_class(firmwareStyle::kRow);
        title = label();
        title->set_valign(Gtk::ALIGN_CENTER);
        value = label(firmwareStyle::kValue);
        value->set_xalign(1);
        value->set_valign(Gtk::ALIGN_CENTER);
        r->pack_start(*title, Gtk::PACK_EXPAND_WIDGET);
        r->pack_end(*value, Gtk::PACK_SHRINK);
        panel->pack_start(*r, Gtk::PACK_SHRINK);
    };
    row(nowTitleLab, nowNumLab);
    row(currentTitleLab, currentNumLab);

    auto* progress = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 6);
    progressV = Gtk::make_managed<Gtk::ProgressBar>();
    progressLab = label(firmwareStyle::kStatus);
    progressLab->set_max_width_chars(52);  // a long failure wraps instead of widening the window
    progress->pack_start(*progressV, Gtk::PACK_SHRINK);
    progress->pack_start(*progressLab, Gtk::PACK_SHRINK);

    auto* buttons = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    buttons->set_halign(Gtk::ALIGN_END);
    cancelBtn = Gtk::make_managed<Gtk::Button>("");
    sureBtn = Gtk::make_managed<Gtk::Button>("");
    cancelBtn->signal_clicked().connect([this] { cancelAction(); });
    sureBtn->signal_clicked().connect([this] { updateAction(); });
    buttons->pack_start(*cancelBtn, Gtk::PACK_SHRINK);
    buttons->pack_start(*sureBtn, Gtk::PACK_SHRINK);

    bgView->pack_start(*titleLab, Gtk::PACK_SHRINK);
    bgView->pack_start(*panel, Gtk::PACK_SHRINK);
    bgView->pack_start(*progress, Gtk::PACK_SHRINK);
    bgView->pack_end(*buttons, Gtk::PACK_SHRINK);
    window_->add(*bgView);
    // Order matters: init_ui() creates css_, which applyTexts() then loads the sheet into.
    init_ui();
    applyTexts();
    updateButtons();
}

void AppUpdateWindowController::init_ui() {
    window_->get_style_context()->add_class(firmwareStyle::kWindow);
    sureBtn->get_style_context()->add_class(firmwareStyle::kPrimary);
    // One sheet for the screen, every rule scoped to this window's class: a widget's own
    // provider would not reach the widgets inside it.
    css_ = Gtk::CssProvider::create();
    Gtk::StyleContext::add_provider_for_screen(Gdk::Screen::get_default(), css_,
                                               GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    // The observation is kept in appearance_ so that both callbacks stay connected for the
    // window's lifetime.
    if (look_.appearance) {
        Gtk::Window* window = window_.get();
        appearance_ = look_.appearance->excuteLight(
            [window] { window->get_style_context()->remove_class(firmwareStyle::kDark); },
            [window] { window->get_style_context()->add_class(firmwareStyle::kDark); });
    }
}

void AppUpdateWindowController::applyTexts() {
    // Does nothing until the window is built, since every label it sets is made there.
    if (!window_) return;
    const std::string name = localized(kName);
    window_->set_title("MivoraAI - " + name);
    titleLab->set_text(name);
    nowTitleLab->set_text(localized("最新版本"));
    currentTitleLab->set_text(localized("当前版本"));
    cancelBtn->set_label(localized("取消"));
    sureBtn->set_label(localized("升级"));
    // A shown failure is rendered again in the current language; progress text is left as it is.
    if (failure_) progressLab->set_text(failureText());
    // The sheet is rebuilt with the current accent each time; a parse error is logged rather than
    // thrown out of a show.
    try {
        css_->load_from_data(
            firmwareStyle::css(look_.accent ? look_.accent() : firmwareStyle::kDefaultAccent));
    } catch (const Glib::Error& e) {
        HXLog("firmware window style: {}", e.what().raw());
    }
}

void AppUpdateWindowController::refreshDatas(const nlohmann::json& offer) {
    // Makes sure the widgets exist before their texts are set.
    window();
    // A non-object offer, a missing url or a non-string url leaves url empty, which saveFile()
    // reports as an invalid address.
    const auto* address = offer.is_object() && offer.contains("url") ? &offer["url"] : nullptr;
    url =
        address && address->is_string() ? std::optional(address->get<std::string>()) : std::nullopt;
    version_ = offer.is_object() && offer.contains("version") ? versionText(offer["version"]) : "";
    applyTexts();
    nowNumLab->set_text(version_);
    currentNumLab->set_text(userInfo_.mouseInfoItem()->softwareVersion.value_or(""));
    // Every offer starts a fresh fetch cycle, even one identical to the last.
    saveFile();
}

std::optional<std::string> AppUpdateWindowController::fileNameOf(const std::string& address) {
    constexpr std::string_view kScheme = "https://";
    // The address must be longer than the scheme alone.
    if (address.size() <= kScheme.size()) return std::nullopt;
    for (size_t i = 0; i < kScheme.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(address[i])) != kScheme[i]) return std::nullopt;
    }
    const std::string_view rest = std::string_view(address).substr(kScheme.size());
    const size_t authorityEnd = rest.find_first_of("/?#");
    if (authorityEnd == std::string_view::npos || rest[authorityEnd] != '/') return std::nullopt;
    std::string_view path = rest.substr(authorityEnd);
    path = path.substr(0, path.find_first_of("?#"));
    std::string name(path.substr(path.rfind('/') + 1));
    // Taking only the part after the last '/' keeps '/' out of the name; '.', '..' and an embedded
    // NUL are refused as well.
    if (name.empty() || name == "." || name == ".." || name.find('\0') != std::string::npos) {
        return std::nullopt;
    }
    return name;
}

void AppUpdateWindowController::saveFile() {
    // Bumping offer_ first makes every step still in flight for an earlier offer find a mismatch
    // and return.
    const uint64_t offer = ++offer_;
    if (download_) download_->cancel();
    download_.reset();
    // Readiness and the path are cleared before validation, so the button is also off after an
    // invalid offer.
    imageReady_ = false;
    filePath.reset();
    updateButtons();

    const auto name = url ? fileNameOf(*url) : std::nullopt;
    if (!name) {
        HXLog("固件下载地址无效，只接受 https 地址和有效的文件名");
        showFailure("固件下载失败：下载地址无效");
        return;
    }
    // The image is named by its address's file name, so offers with the same name share one path
    // and their version record decides reuse.
    const fs::path path = Paths::audioFolder() / *name;
    HXLog("{}", path.string());
    filePath = path.string();
    // Captured by value: the background step runs off the main loop and reads no members.
    const std::string version = version_;
    const std::string address = *url;
    std::weak_ptr<AppUpdateWindowController> weak = weak_from_this();
    dispatch_.backgroundThen(
        [path, version] {
            Paths::ensureFolder(path.parent_path());
            return isCached(path, version);
        },
        [weak, offer, address, path, version](bool cached) {
            auto self = weak.lock();
            // Ignored when the controller is gone or a newer offer has arrived meanwhile.
            if (!self || offer != self->offer_) return;
            if (cached) {
                HXLog("document 中已存在此bin文件，无需下载");
                self->imageReady_ = true;
                self->updateButtons();
                return;
            }
            HXLog("document 中不存在此bin文件，执行bin下载");
            self->download(offer, address, path.string(), version);
        });
}

void AppUpdateWindowController::download(uint64_t offer, const std::string& address,
                                         const std::string& path, const std::string& version) {
    HttpRequest request;
    request.url = address;
    request.acceptedTypes = {};  // an image comes as any type, commonly application/octet-stream
    request.maxBytes = HttpRequest::kDownloadBytes;
    std::weak_ptr<AppUpdateWindowController> weak = weak_from_this();
    download_ = http_.fetchBytes(
        request,
        [this, weak, offer, path, version](HttpReply reply) {
            auto self = weak.lock();
            // self is locked before this is used, so the member reads below happen only while the
            // controller lives.
            if (!self || offer != offer_) return;
            // The finished task is dropped so that a later offer or the destructor does not cancel
            // it.
            download_.reset();
            // Moving the body into a shared_ptr lets the background step hold the bytes without
            // another copy.
            auto body = std::make_shared<Bytes>(std::move(reply.body));
            dispatch_.backgroundThen(
                [path, version, body] {
                    // An empty body counts as a save failure.
                    if (body->empty()) return false;
                    fs::path image(path);
                    // The image is written before its record, so an existing record means its
                    // image was renamed into place; if the record write fails, isCached() will not
                    // accept the image later.
                    return writeAtomically(image, body->data(), body->size()) &&
                           writeAtomically(versionFileOf(image), version.data(), version.size());
                },
                [weak, offer](bool written) {
                    auto self = weak.lock();
                    if (!self || offer != self->offer_) return;
                    if (!written) {
                        HXLog("固件文件保存失败");
                        self->showFailure("固件下载失败：无法保存文件");
                        return;
                    }
                    self->imageReady_ = true;
                    self->updateButtons();
                });
        },
        [this, weak, offer](HttpFailure failure) {
            auto self = weak.lock();
            if (!self || offer != offer_) return;
            download_.reset();
            // Status and reason only go to the log; the window shows the generic key.
            HXLog("固件下载失败: {} {}", failure.status, failure.reason);
            showFailure("固件下载失败");
        });
}

std::optional<AppUpdateWindowController::Bytes> AppUpdateWindowController::readImage() {
    // Reads the whole image into memory; an empty file is treated as unreadable, like a missing
    // one.
    if (!filePath) return std::nullopt;
    auto text = readText(*filePath);
    if (!text || text->empty()) return std::nullopt;
    return Bytes(text->begin(), text->end());
}

void AppUpdateWindowController::updateAction() {
    // A click does nothing while there is no ready image, an update is already running, or the
    // engine is busy.
    if (!filePath || !imageReady_ || updating_ || engine_.isRunning()) return;
    auto image = readImage();
    // The file can vanish between caching and the click; dropping readiness turns the button off.
    if (!image) {
        HXLog("固件文件不可读: {}", *filePath);
        imageReady_ = false;
        showFailure("升级失败：固件文件不可读");
        return;
    }
    updating_ = true;
    failure_.reset();
    updateButtons();
    progressLab->set_text("");
    // Connection mode 2 takes the Bluetooth LE road: firmware mode goes on, then the engine starts
    // at once with the image.
    if (userInfo_.mouseInfoItem()->deviceConnectionMode == 2) {
        auto channel = roads_.bluetoothChannel();
        roads_.TestMethodWithState(true);
        engine_.delegate = weak_from_this();
        engine_.binData = std::move(*image);
        // The channel is passed as given, nullptr when no peripheral is connected.
        engine_.startUpdateOTA(channel);
        return;
    }
    // Any other mode takes the USB road: the opening report goes out now and the engine starts one
    // second later.
    roads_.otaStartsOpen();
    std::weak_ptr<AppUpdateWindowController> weak = weak_from_this();
    // The handle is kept so that the destructor and later calls can cancel the start; the weak
    // pointer drops it if the controller is gone first.
    usbStart_ = dispatch_.after(1.0, [weak] {
        if (auto self = weak.lock()) self->usbOtaUpdata();
    });
}

void AppUpdateWindowController::usbOtaUpdata() {
    // Read again because the file can change during the wait; a failure here clears the updating_
    // flag that updateAction() set.
    auto image = readImage();
    if (!image) {
        updating_ = false;
        imageReady_ = false;
        showFailure("升级失败：固件文件不可读");
        return;
    }
    engine_.delegate = weak_from_this();
    engine_.binData = std::move(*image);
    engine_.usbChannel = roads_.usbChannel();
    engine_.startUpdateOTA(int64_t{1});
}

void AppUpdateWindowController::cancelAction() {
    // Only hides; state, a fetch in flight and a running update carry on.
    if (window_) window_->hide();
}

void AppUpdateWindowController::onOTAUpdateStart(OTAManagerTest&) {
    HXLog("HXOTA准备开始升级");
    updating_ = true;
    updateButtons();
}

void AppUpdateWindowController::onOTAUpdateStatusDidChange(OTAManagerTest&, float withProgress) {
    window();
    // Progress arrives as a percentage, e.g. 33.0 becomes the fraction 0.33; values outside 0 to
    // 100 are clamped.
    progressV->set_fraction(std::clamp(withProgress / 100.0, 0.0, 1.0));
    // libfmt ignores the locale: "33.00%" under every language setting.
    failure_.reset();
    progressLab->set_text(fmt::format("{:.2f}%", withProgress));
}

void AppUpdateWindowController::onOTAUpdateStatusCompletion(OTAManagerTest&) {
    window();
    HXLog("HXOTA升级完成");
    failure_.reset();
    progressLab->set_text("升级完成");
    // Firmware mode is switched off when the update either completes or fails.
    roads_.TestMethodWithState(false);
    updating_ = false;
    updateButtons();
}

void AppUpdateWindowController::onOTAUpdateStatusFailure(OTAManagerTest&, const OTAError& error) {
    window();
    roads_.TestMethodWithState(false);
    HXLog("OTA升级出错 ： {}", error.localizedDescription);
    updating_ = false;
    // The engine's description is kept as the detail after the localized key.
    showFailure("升级失败", error.localizedDescription);
}

void AppUpdateWindowController::showFailure(const std::string& key, const std::string& detail) {
    window();
    // Replaces any earlier failure.
    failure_.emplace(key, detail);
    progressLab->set_text(failureText());
    updateButtons();
}

void AppUpdateWindowController::updateButtons() {
    // Only the update button is gated; before the window exists this does nothing.
    if (sureBtn) sureBtn->set_sensitive(imageReady_ && !updating_ && !engine_.isRunning());
}

}  // namespace mivora

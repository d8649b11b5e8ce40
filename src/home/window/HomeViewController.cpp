/*
 * Drives the home window: HomeViewServices::desktop wires the application's shared services, and
 * HomeViewController builds the top band of logo, tab strip and window buttons, then hosts one
 * page view per tab beneath it. HomeDeviceRoad decides what to show and calls back into
 * showNoDevice, showTabs, setLogo and the like. The tab strip reports clicks through topTabAction,
 * which shows the matching page. viewDidLoad must run after construction to create the no-device
 * page and subscribe to notifications. Queued work and load timeouts check the shared alive_ flag,
 * which the destructor clears first.
 */
#include "home/window/HomeViewController.h"

#include <gdkmm/pixbufloader.h>
#include <gtk/gtk.h>
#include <gtkmm/cssprovider.h>

#include <algorithm>
#include <utility>

#include "core/HXUserInfoData.h"
#include "core/Log.h"
#include "core/language/PWLLocalizedString.h"
#include "core/storage/Paths.h"
#include "core/ui/DarkModeManager.h"
#include "device/firmware/AppUpdateWindowController.h"
#include "device/firmware/OTAManagerTest.h"
#include "device/firmware/TransportFirmwareRoads.h"
#include "home/AppOtherSettingWindow.h"
#include "home/LocalHtmlManager.h"
#include "home/page/HomeContentView.h"
#include "home/page/PageHostServices.h"
#include "home/window/HomeImageData.h"
#include "home/window/HomeTabLayout.h"
#include "platform/HttpClient.h"
#include "platform/ScreenGeometry.h"
#include "platform/WebView.h"
#include "profiles/DeviceConfigManger.h"

namespace mivora {

using nlohmann::json;

HomeViewServices HomeViewServices::desktop() {
    HomeViewServices s;
    s.road = HomeDeviceRoad::Ports::desktop();
    s.pages = &PageHostServices::shared();
    s.center = &NotificationCenter::defaultCenter();
    // The store is looked up at each call, not once here.
    auto store = []() -> DeviceConfigManger& { return DeviceConfigManger::sharedDeviceConfigManger(); };
    s.look.session = &HXUserInfoData::sharedHXUserInfoData();
    s.look.center = s.center;
    s.look.dispatch = &Dispatch::shared();
    s.look.images = Paths::resources() / "images";
    s.look.themeColorName = [store] { return store().getThemeColorName(); };
    s.look.tabImage = [store] { return store().getTabImageBase64Str(); };
    s.pageAddress = [](int64_t page) { return LocalHtmlManager::deviceUrl(page); };
    s.noDevicePage = [] { return LocalHtmlManager::noDevicePaths(); };
    s.openUpdateWindow = [](const json& offer, Gtk::Window& home) {
        static auto* window = new std::shared_ptr<AppUpdateWindowController>();  // kept for the run
        // The update window is built on the first offer and reused for every later one; it is
        // shown before the offer's data is put in.
        if (!*window)
            *window = AppUpdateWindowController::create(
                OTAManagerTest::sharedManager(), TransportFirmwareRoads::shared(),
                HttpClient::shared(), HXUserInfoData::sharedHXUserInfoData(), Dispatch::shared(),
                {[](const std::string& key) {
                     return PWLLocalizedString::pwlAppLocalizedString(key);
                 },
                 [] { return DeviceConfigManger::sharedDeviceConfigManger().getThemeColorName(); },
                 &DarkModeManager::shared()});
        (*window)->showWindow(&home);
        (*window)->refreshDatas(offer);
    };
    s.localized = [](const std::string& key) { return PWLLocalizedString::pwlAppLocalizedString(key); };
    s.isBrelle = [store] { return store().isBrelle(); };
    s.windowManagerMaximizes = [] { return ScreenGeometry::shared().windowManagerMaximizes(); };
    return s;
}

HomeViewController::HomeViewController(HomeViewServices services, Gtk::Window& window)
    : s_(std::move(services)),
      window_(window),
      topBarView_(s_.look),
      windowFrame_(window, bandBox_, s_.windowManagerMaximizes) {
    // The road is given this controller to call back into.
    road_ = std::make_unique<HomeDeviceRoad>(s_.road, *this);
    // The window manager's own maximise, or its undoing, counts as the button's.
    windowFrame_.maximizedChanged = [this](bool maximized) { isMax_ = maximized; };
    topBarView_.delegate = this;

    auto css = Gtk::CssProvider::create();
    css->load_from_data(
        "box, eventbox { background-color: #ffffff; }"
        " button.home-band { background-image: none; background-color: transparent; border: none;"
        " box-shadow: none; padding: 4px; min-height: 0; min-width: 0; }"
        " button.home-band:hover { background-color: #F3F3F3; }");
    // A style provider reaches only the widget it is added to, so each container gets it, and each
    // band button below as well.
    for (Gtk::Widget* w : std::initializer_list<Gtk::Widget*>{&bandBox_, &band_, &topBgView_,
                                                             &buttonsBox_, &view_})
        w->get_style_context()->add_provider(css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);

    // The band: logo, tab bar, then the window's own buttons.
    bandBox_.set_size_request(-1, kBandHeight);
    bandBox_.add(band_);
    logoImageView_.set_size_request(logoWidth_, kBandHeight);
    logoImageView_.set_margin_start(12);
    band_.pack_start(logoImageView_, Gtk::PACK_SHRINK);
    topBgView_.pack_start(topBarView_.widget(), Gtk::PACK_EXPAND_WIDGET);
    band_.pack_start(topBgView_, Gtk::PACK_EXPAND_WIDGET, 8);
    const struct {
        Gtk::Button* button;
        const char* icon;
        const char* tip;
    } buttons[] = {
        {&refreshBtn, "view-refresh-symbolic", "刷新"},
        {&addBtn, "list-add-symbolic", "添加"},
        {&settingBtn, "emblem-system-symbolic", "软件设置"},
        {&minBtn, "window-minimize-symbolic", "最小化"},
        {&maxBtn, "window-maximize-symbolic", "最大化"},
        {&closeBtn, "window-close-symbolic", "关闭"},
    };
    for (const auto& b : buttons) {
        b.button->set_image_from_icon_name(b.icon, Gtk::ICON_SIZE_MENU);
        b.button->set_relief(Gtk::RELIEF_NONE);
        b.button->set_can_focus(false);
        b.button->set_valign(Gtk::ALIGN_CENTER);
        // Tooltips pass through the localizer when one is set; otherwise the key is shown as it
        // is.
        b.button->set_tooltip_text(s_.localized ? s_.localized(b.tip) : b.tip);
        b.button->get_style_context()->add_class("home-band");
        b.button->get_style_context()->add_provider(css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        Gtk::Button* raw = b.button;
        b.button->signal_clicked().connect([this, raw] { rightButtonAction(raw); });
        buttonsBox_.pack_start(*b.button, Gtk::PACK_SHRINK);
    }
    buttonsBox_.set_margin_end(8);
    band_.pack_end(buttonsBox_, Gtk::PACK_SHRINK);
    bandBox_.show_all();
    // show_all shows every button, so add and refresh are hidden afterwards; add comes back only
    // through setAddButtonVisible.
    addBtn.hide();
    refreshBtn.hide();
    // With no image the bundled logo is loaded at the current width.
    setLogo(std::nullopt, false);
    view_.show();
}

// Clearing alive_ first makes queued refreshes and pending load timeouts do nothing; then the
// observer tokens go, the timers are cancelled, and the road, the tab pages and the device page
// are destroyed in that order.
HomeViewController::~HomeViewController() {
    *alive_ = false;
    observers_.clear();
    for (TimerHandle& t : loadTimeouts_) t.cancel();
    road_.reset();
    removeTabViews();
    deviceView_.reset();
}

void HomeViewController::viewDidLoad() {
    // Only the first call builds; the device page exists before the observers are added, so an
    // early refresh finds it.
    if (loaded_) return;
    loaded_ = true;
    setSubViews();
    addNotification();
    // A device that came before the view loaded.
    if (s_.road.session->mouseInfoItem()->hasDevice()) road_->refreshUI();
}

void HomeViewController::setSubViews() {
    deviceView_ = std::make_unique<HomeContentView>(*s_.pages, /*ownPagesOnly=*/true);
    deviceWidget_ = deviceView_->widget();
    // The widget may be null, in which case nothing is packed but the page still loads.
    if (deviceWidget_) {
        gtk_box_pack_start(GTK_BOX(view_.gobj()), deviceWidget_, TRUE, TRUE, 0);
        gtk_widget_show(deviceWidget_);
    }
    deviceView_->loadURL(s_.noDevicePage());
}

void HomeViewController::addNotification() {
    NotificationCenter& c = *s_.center;
    // A page's own request may post these (the device search, a saved tab list): the page views
    // are rebuilt on the next turn of the main loop, never under the page that is still being
    // answered.
    auto later = [this](void (HomeDeviceRoad::*step)()) {
        return [this, step] {
            s_.pages->dispatch->async([this, step, alive = std::weak_ptr<bool>(alive_)] {
                if (auto a = alive.lock(); a && *a) ((*road_).*step)();
            });
        };
    };
    observers_.push_back(c.addObserver("RefreshViewNotification", later(&HomeDeviceRoad::refreshUI)));
    // Opening the application and the firmware upgrade run at once, not queued.
    observers_.push_back(c.addObserver("OpenAppNotification", [this] { openAI(); }));
    observers_.push_back(c.addObserver("UpgradeFirmwareNotification",
                                       [this] { road_->openUpgradeFirmwareView(); }));
    observers_.push_back(
        c.addObserver("AddAiTabNotification", later(&HomeDeviceRoad::addAiTabView)));
}

void HomeViewController::removeTabViews() {
    // Timers go first because each holds a raw pointer to its page; widgets leave the box before
    // their views are destroyed.
    for (TimerHandle& t : loadTimeouts_) t.cancel();
    loadTimeouts_.clear();
    for (GtkWidget* w : webWidgets_)
        if (w) gtk_container_remove(GTK_CONTAINER(view_.gobj()), w);
    webWidgets_.clear();
    webViewList_.clear();
}

void HomeViewController::showNoDevice() {
    // The tab buttons, the add button and every tab page are dropped, then the device view is
    // shown again with the no-device page.
    topBarView_.removeTabButtons();
    addBtn.hide();
    removeTabViews();
    if (!deviceView_) return;
    if (deviceWidget_) gtk_widget_show(deviceWidget_);
    deviceView_->loadURL(s_.noDevicePage());
}

void HomeViewController::hideDeviceView() {
    if (deviceWidget_) gtk_widget_hide(deviceWidget_);
}

void HomeViewController::showTabs(const std::vector<HomeTab>& tabs, std::optional<size_t> shown) {
    // Page views a tab keeps move over as they are; the rest of the old set goes.
    auto oldViews = std::exchange(webViewList_, {});
    auto oldWidgets = std::exchange(webWidgets_, {});
    auto oldTimeouts = std::exchange(loadTimeouts_, {});
    // Old handles are padded to the number of old views so index k is valid in both loops below.
    oldTimeouts.resize(oldViews.size());
    topBarView_.removeTabButtons();
    topBarView_.createTabButtons(tabs, shown);
    for (size_t i = 0; i < tabs.size(); ++i) {
        const bool visible = shown && *shown == i;
        // A tab that keeps old view k takes its page, widget and timer unchanged and only has its
        // visibility set. The move leaves slot k empty, so a second claim on it builds a new page,
        // and the cleanup loop skips it.
        if (const auto k = tabs[i].keeps; k && *k < oldViews.size() && oldViews[*k]) {
            if (oldWidgets[*k]) gtk_widget_set_visible(oldWidgets[*k], visible);
            webViewList_.push_back(std::move(oldViews[*k]));
            webWidgets_.push_back(oldWidgets[*k]);
            loadTimeouts_.push_back(oldTimeouts[*k]);
            continue;
        }
        auto page = std::make_unique<HomeContentView>(*s_.pages);
        GtkWidget* widget = page->widget();
        if (widget) {
            gtk_box_pack_start(GTK_BOX(view_.gobj()), widget, TRUE, TRUE, 0);
            gtk_widget_set_visible(widget, visible);
        }
        page->loadURL(tabs[i].address);
        TimerHandle timeout;
        // Only address tabs get a timeout; the device tab pushes a default handle so the three
        // lists stay index-aligned with tabs.
        if (!tabs[i].device) {
            HomeContentView* raw = page.get();
            timeout = s_.pages->dispatch->after(
                kTabLoadTimeout, [raw, alive = std::weak_ptr<bool>(alive_)] {
                    auto a = alive.lock();
                    if (!a || !*a) return;
                    WebView& view = raw->webView().view();
                    if (view.isLoading()) {
                        HXLog("tab page load timed out after {} s", kTabLoadTimeout);
                        view.stopLoading();
                    }
                });
        }
        loadTimeouts_.push_back(timeout);
        webWidgets_.push_back(widget);
        webViewList_.push_back(std::move(page));
    }
    // Views no tab kept have their timers cancelled and their widgets removed; the views
    // themselves are destroyed when oldViews leaves scope.
    for (size_t k = 0; k < oldViews.size(); ++k) {
        if (!oldViews[k]) continue;
        oldTimeouts[k].cancel();
        if (oldWidgets[k]) gtk_container_remove(GTK_CONTAINER(view_.gobj()), oldWidgets[k]);
    }
    // The shown tab's tag, e.g. 242 for row 2, or 0 when nothing is shown.
    tabIndex_ = shown ? tabs[*shown].tag : 0;
}

void HomeViewController::setAddButtonVisible(bool visible) {
    addBtn.set_visible(visible);
}

void HomeViewController::setLogo(const std::optional<std::string>& image, bool wide) {
    Glib::RefPtr<Gdk::Pixbuf> pixbuf;
    // A profile image is decoded and vetted before the loader sees it; any failure leaves pixbuf
    // empty and falls through to the bundled logo.
    if (image) {
        const auto png = HomeImageData::decodeLenient(*image);
        if (!HomeImageData::isAcceptablePng(png)) {
            HXLog("title image is no PNG of a sane size");
        } else {
            try {
                auto loader = Gdk::PixbufLoader::create();
                loader->write(png.data(), png.size());
                loader->close();
                pixbuf = loader->get_pixbuf();
            } catch (const Glib::Error& e) {
                HXLog("title image unreadable: {}", e.what().raw());
            }
        }
    }
    // Only a wide request changes the width; a narrow one keeps whatever width is already set.
    if (wide) logoWidth_ = kWideLogoWidth;
    const int maxWidth = logoWidth_, maxHeight = kBandHeight - 12;
    try {
        if (!pixbuf)
            pixbuf = Gdk::Pixbuf::create_from_file(
                (s_.look.images / "icon_logos.svg").string(), maxWidth, maxHeight, true);
        // Images are only shrunk, keeping their ratio: 240×40 into 120×28 gives scale min(0.5,
        // 0.7) = 0.5 and 120×20; the max(1, …) keeps each side at least a pixel.
        const double scale = std::min(static_cast<double>(maxWidth) / pixbuf->get_width(),
                                      static_cast<double>(maxHeight) / pixbuf->get_height());
        if (scale < 1)
            pixbuf = pixbuf->scale_simple(std::max(1, static_cast<int>(pixbuf->get_width() * scale)),
                                          std::max(1, static_cast<int>(pixbuf->get_height() * scale)),
                                          Gdk::INTERP_BILINEAR);
        logoImageView_.set(pixbuf);
    } catch (const Glib::Error& e) {
        HXLog("logo missing: {}", e.what().raw());
        // If even the bundled logo fails, the image is cleared but keeps its reserved size.
        logoImageView_.clear();
    }
    logoImageView_.set_size_request(logoWidth_, kBandHeight);
}

void HomeViewController::openUpdateWindow(const json& offer) {
    if (s_.openUpdateWindow) s_.openUpdateWindow(offer, window_);
}

void HomeViewController::topTabAction(int64_t tag) {
    tabIndex_ = tag;
    // Page widgets are indexed by row with hidden rows counted, so tag 240 + i shows row i and
    // hides all the others.
    for (size_t i = 0; i < webWidgets_.size(); ++i)
        if (webWidgets_[i])
            gtk_widget_set_visible(webWidgets_[i],
                                   tag == static_cast<int64_t>(i) + HomeTabLayout::kTagBase);
}

void HomeViewController::openAI() {
    // The strip picks the target and clicks it, which comes back here through topTabAction.
    topBarView_.refreshSelectButton(road_->tabs());
}

std::optional<size_t> HomeViewController::visibleTab() const {
    for (size_t i = 0; i < webWidgets_.size(); ++i)
        if (webWidgets_[i] && gtk_widget_get_visible(webWidgets_[i])) return i;
    return std::nullopt;
}

bool HomeViewController::deviceViewVisible() const {
    return deviceWidget_ && gtk_widget_get_visible(deviceWidget_);
}

HomeMenuView& HomeViewController::menuView() {
    if (!menuView_) {
        // Built on first use with this controller as delegate, and kept hidden.
        menuView_ = std::make_unique<HomeMenuView>(s_.localized, s_.isBrelle, *s_.center);
        menuView_->delegate = this;
        menuView_->hide();
    }
    return *menuView_;
}

void HomeViewController::rightButtonAction(Gtk::Button* sender) {
    if (sender == &addBtn) {
        // Both setting windows are made once and reused; the add window's address is set at each
        // opening, the settings window's only when it is made.
        if (!addTabWindow_) addTabWindow_ = std::make_unique<AppOtherSettingWindow>(*s_.pages);
        addTabWindow_->showWindow();
        addTabWindow_->setUrl(s_.pageAddress(LocalHtmlManager::kNavTabPage));
    } else if (sender == &closeBtn) {
        // The application goes on in the menu bar.
        window_.hide();
    } else if (sender == &minBtn) {
        window_.iconify();
    } else if (sender == &settingBtn) {
        if (!otherSetWindow_) {
            otherSetWindow_ = std::make_unique<AppOtherSettingWindow>(*s_.pages);
            otherSetWindow_->setUrl(s_.pageAddress(LocalHtmlManager::kSettingsPage));
        }
        otherSetWindow_->showWindow();
    } else if (sender == &maxBtn) {
        // isMax_ also follows the window manager through maximizedChanged, so the toggle starts
        // from the window's real state.
        isMax_ = !isMax_;
        if (isMax_)
            windowFrame_.maximize();
        else
            windowFrame_.restore();
    }
    // The refresh button stays hidden: no page is its to reload.
}

}  // namespace mivora

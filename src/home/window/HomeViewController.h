#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/image.h>
#include <gtkmm/window.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/NotificationCenter.h"
#include "home/window/HomeDeviceRoad.h"
#include "home/window/HomeMenuView.h"
#include "home/window/HomePageMenuView.h"
#include "home/window/HomeWindowFrame.h"
#include "platform/Dispatch.h"

namespace mivora {

class AppOtherSettingWindow;
class HomeContentView;
struct PageHostServices;

// What the home view reaches outside itself.
struct HomeViewServices {
    HomeDeviceRoad::Ports road;
    HomePageMenuView::Look look;
    PageHostServices* pages = nullptr;
    NotificationCenter* center = nullptr;
    // The built-in pages by number, and the no-device page.
    std::function<std::string(int64_t page)> pageAddress;
    std::function<std::string()> noDevicePage;
    // The firmware update window, made once, shown over home and given the offer.
    std::function<void(const nlohmann::json& offer, Gtk::Window& home)> openUpdateWindow;
    std::function<std::string(const std::string&)> localized;
    std::function<bool()> isBrelle;
    // A window manager runs that maximises windows itself.
    std::function<bool()> windowManagerMaximizes;

    static HomeViewServices desktop();
};

// The home window's content: the band (logo, tab bar, window buttons) and under it the device
// view and one page view per tab, stacked, one visible. (The selection-translate drag monitor
// follows its switch by itself, in translate/.) Page views are made only once the window
// has mapped (viewDidLoad), so the window never waits for the web engine. Main loop only.
class HomeViewController : public HomeDeviceView,
                           public HomeTopBarViewDelegate,
                           public HomeMenuViewDelegate {
  public:
    static constexpr int kBandHeight = 40;
    static constexpr int kLogoWidth = 90;
    static constexpr int kWideLogoWidth = 100;
    static constexpr double kTabLoadTimeout = 30;

    HomeViewController(HomeViewServices services, Gtk::Window& window);
    ~HomeViewController() override;
    HomeViewController(const HomeViewController&) = delete;
    HomeViewController& operator=(const HomeViewController&) = delete;

    // The band, used as the window's title bar, and the page area under it.
    Gtk::Widget& band() { return bandBox_; }
    Gtk::Widget& view() { return view_; }

    // Makes the device view with the no-device page, subscribes to the notifications and runs
    // the road for a device that is already there. Once; later calls do nothing.
    void viewDidLoad();
    bool isLoaded() const { return loaded_; }

    // HomeDeviceView
    void showNoDevice() override;
    void hideDeviceView() override;
    void showTabs(const std::vector<HomeTab>& tabs, std::optional<size_t> shown) override;
    void setAddButtonVisible(bool visible) override;
    void setLogo(const std::optional<std::string>& image, bool wide) override;
    void openUpdateWindow(const nlohmann::json& offer) override;
    // HomeTopBarViewDelegate
    void topTabAction(int64_t tag) override;
    // HomeMenuViewDelegate: nothing is asked of the side menu.
    void menuOperationWith(int64_t) override {}

    void rightButtonAction(Gtk::Button* sender);
    void openAI();

    HomeDeviceRoad& road() { return *road_; }
    HomePageMenuView& topBarView() { return topBarView_; }
    HomeContentView* deviceView() const { return deviceView_.get(); }
    const std::vector<std::unique_ptr<HomeContentView>>& webViewList() const { return webViewList_; }
    // The visible tab page's index; none while the device view shows.
    std::optional<size_t> visibleTab() const;
    bool deviceViewVisible() const;
    int64_t tabIndex() const { return tabIndex_; }
    bool isMax() const { return isMax_; }
    HomeWindowFrame& windowFrame() { return windowFrame_; }
    int logoWidth() const { return logoWidth_; }
    AppOtherSettingWindow* addTabWindow() const { return addTabWindow_.get(); }
    AppOtherSettingWindow* otherSetWindow() const { return otherSetWindow_.get(); }
    // The side menu, made on first use; nothing in the application asks for it.
    HomeMenuView& menuView();

    Gtk::Button addBtn, closeBtn, maxBtn, minBtn, settingBtn, refreshBtn;

  private:
    void setSubViews();
    void addNotification();
    void removeTabViews();

    HomeViewServices s_;
    Gtk::Window& window_;
    Gtk::EventBox bandBox_;
    Gtk::Box band_{Gtk::ORIENTATION_HORIZONTAL};
    Gtk::Image logoImageView_;
    Gtk::Box topBgView_{Gtk::ORIENTATION_HORIZONTAL};
    Gtk::Box buttonsBox_{Gtk::ORIENTATION_HORIZONTAL};
    Gtk::Box view_{Gtk::ORIENTATION_VERTICAL};
    HomePageMenuView topBarView_;
    HomeWindowFrame windowFrame_;
    std::unique_ptr<HomeDeviceRoad> road_;
    std::unique_ptr<HomeContentView> deviceView_;
    GtkWidget* deviceWidget_ = nullptr;
    std::vector<std::unique_ptr<HomeContentView>> webViewList_;
    std::vector<GtkWidget*> webWidgets_;
    std::vector<TimerHandle> loadTimeouts_;
    std::unique_ptr<AppOtherSettingWindow> addTabWindow_;
    std::unique_ptr<AppOtherSettingWindow> otherSetWindow_;
    std::unique_ptr<HomeMenuView> menuView_;
    std::vector<NotificationCenter::Token> observers_;
    bool loaded_ = false;
    bool isMax_ = false;
    int64_t tabIndex_ = 0;
    int logoWidth_ = kLogoWidth;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace mivora

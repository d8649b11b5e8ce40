#pragma once

#include <gtkmm/window.h>

#include <memory>
#include <string>

#include "core/NotificationCenter.h"
#include "home/page/PageHostServices.h"
#include "platform/Dispatch.h"

namespace mivora {

class HomeContentView;

// The page window beside the home window: 750 by 500, centred, closable but not resizable, no
// title, one page view filling it. Closing only hides it, so showing it again shows the page as
// it was left; "SendEmailCloseNotification" hides it too.
class AppOtherSettingWindow {
  public:
    static constexpr double kLoadTimeout = 15;
    static constexpr int kWidth = 750;
    static constexpr int kHeight = 500;

    explicit AppOtherSettingWindow(PageHostServices& services = PageHostServices::shared());
    ~AppOtherSettingWindow();
    AppOtherSettingWindow(const AppOtherSettingWindow&) = delete;
    AppOtherSettingWindow& operator=(const AppOtherSettingWindow&) = delete;

    Gtk::Window& window() { return window_; }
    // Null until the first page has started loading.
    HomeContentView* settingView() const { return settingView_.get(); }

    // Shows the window and brings it to the front.
    void showWindow();
    // Centres the window and loads url; a load still running after 15 s is stopped. The page
    // view is made and loads on a later turn of the main loop, and once a window being shown is
    // on the screen: the first page view starts the web engine, which holds the main loop for a
    // while, and the windows of the launch map first.
    void setUrl(const std::string& url);
    void closeWindow();

    // The permission page in the one side window kept for it, reused and brought to the front.
    static void openPermissionPage();
    // That window; null until first opened.
    static AppOtherSettingWindow* permissionWindow();

  private:
    void queueLoad();
    void load();

    PageHostServices& services_;
    Gtk::Window window_;
    std::unique_ptr<HomeContentView> settingView_;
    NotificationCenter::Token closeObserver_;
    TimerHandle loadTimeout_;
    std::string pendingUrl_;
    bool loadQueued_ = false;
    bool mapped_ = false;
    bool loadWaitsForMap_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace mivora

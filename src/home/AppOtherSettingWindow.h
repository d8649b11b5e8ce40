#pragma once

#include <gtkmm/window.h>

#include <memory>
#include <string>

#include "core/NotificationCenter.h"
#include "platform/Dispatch.h"

typedef struct _WebKitWebView WebKitWebView;

namespace mivora {

// The side window of the home window: 750 by 500, centred, closable, no title, one page view
// filling it. It closes when the feedback mail has gone out.
class AppOtherSettingWindow {
  public:
    static constexpr double kLoadTimeout = 15;

    AppOtherSettingWindow();
    ~AppOtherSettingWindow();
    AppOtherSettingWindow(const AppOtherSettingWindow&) = delete;
    AppOtherSettingWindow& operator=(const AppOtherSettingWindow&) = delete;

    Gtk::Window& window() { return window_; }
    // Null until the first page has started loading.
    WebKitWebView* webView() const { return webView_; }

    // Shows the window in front without taking the keyboard focus from another application.
    void showWindow();
    // Centres the window and loads url; a load still running after 15 s is stopped. The page
    // view is made and loads on a later turn of the main loop, so the windows of the launch map
    // first.
    void setUrl(const std::string& url);

    // The permission page in the one side window kept for it, reused and brought to the front.
    static void openPermissionPage();
    // That window; null until first opened.
    static AppOtherSettingWindow* permissionWindow();

  private:
    void load();

    Gtk::Window window_;
    WebKitWebView* webView_ = nullptr;
    NotificationCenter::Token closeObserver_;
    TimerHandle loadTimeout_;
    std::string pendingUrl_;
    bool loadQueued_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace mivora

#include "home/AppOtherSettingWindow.h"

#include <webkit2/webkit2.h>

#include <memory>

#include "core/Log.h"
#include "home/LocalHtmlManager.h"

namespace mivora {

AppOtherSettingWindow::AppOtherSettingWindow() {
    window_.set_title("");
    window_.set_default_size(750, 500);
    window_.set_position(Gtk::WIN_POS_CENTER);
    window_.set_deletable(true);
    window_.set_focus_on_map(false);
    window_.signal_delete_event().connect([this](GdkEventAny*) {
        window_.hide();
        return true;
    });
    closeObserver_ = NotificationCenter::defaultCenter().addObserver("SendEmailCloseNotification",
                                                                     [this] { window_.hide(); });
}

AppOtherSettingWindow::~AppOtherSettingWindow() {
    loadTimeout_.cancel();
    if (webView_) g_object_unref(webView_);
}

void AppOtherSettingWindow::showWindow() {
    window_.show();
    if (auto gdkWindow = window_.get_window()) gdkWindow->raise();
}

void AppOtherSettingWindow::setUrl(const std::string& url) {
    window_.set_position(Gtk::WIN_POS_CENTER);
    pendingUrl_ = url;
    if (loadQueued_) return;
    loadQueued_ = true;
    Dispatch::shared().async([this, alive = std::weak_ptr<bool>(alive_)] {
        if (alive.lock()) load();
    });
}

void AppOtherSettingWindow::load() {
    loadQueued_ = false;
    if (!webView_) {
        webView_ = WEBKIT_WEB_VIEW(webkit_web_view_new());
        g_object_ref_sink(webView_);
        gtk_container_add(GTK_CONTAINER(window_.gobj()), GTK_WIDGET(webView_));
        gtk_widget_show(GTK_WIDGET(webView_));
    }
    loadTimeout_.cancel();
    webkit_web_view_load_uri(webView_, pendingUrl_.c_str());
    loadTimeout_ = Dispatch::shared().after(kLoadTimeout, [this] {
        if (webkit_web_view_is_loading(webView_)) {
            HXLog("page load timed out after {} s", kLoadTimeout);
            webkit_web_view_stop_loading(webView_);
        }
    });
}

namespace {

std::unique_ptr<AppOtherSettingWindow>& permissionSideWindow() {
    static auto* window = new std::unique_ptr<AppOtherSettingWindow>();  // never destroyed
    return *window;
}

}  // namespace

void AppOtherSettingWindow::openPermissionPage() {
    auto& window = permissionSideWindow();
    if (!window) window = std::make_unique<AppOtherSettingWindow>();
    window->showWindow();
    window->setUrl(LocalHtmlManager::deviceUrl(LocalHtmlManager::kPermissionPage));
}

AppOtherSettingWindow* AppOtherSettingWindow::permissionWindow() {
    return permissionSideWindow().get();
}

}  // namespace mivora

/*
 * Shows a page in a HomeContentView inside a fixed-size settings window. setUrl records the URL,
 * and the load runs later from the dispatch queue. When the window is shown but not yet mapped,
 * the load waits for the map event. A timer stops a load that is still running after kLoadTimeout.
 * Closing only hides the window, and deferred callbacks check the shared alive_ flag before
 * touching it. openPermissionPage keeps one such window for the whole process.
 */
#include "home/AppOtherSettingWindow.h"

#include <gtk/gtk.h>

#include <memory>
#include <utility>

#include "core/Log.h"
#include "home/LocalHtmlManager.h"
#include "home/page/HomeContentView.h"

namespace mivora {

AppOtherSettingWindow::AppOtherSettingWindow(PageHostServices& services) : services_(services) {
    window_.set_title("");
    window_.set_default_size(kWidth, kHeight);
    window_.set_size_request(kWidth, kHeight);
    window_.set_resizable(false);
    window_.set_position(Gtk::WIN_POS_CENTER);
    window_.set_deletable(true);
    window_.set_focus_on_map(false);
    // Returning true stops the default destroy, so the window is only hidden and can be shown
    // again.
    window_.signal_delete_event().connect([this](GdkEventAny*) {
        closeWindow();
        return true;
    });
    window_.signal_map_event().connect(
        [this](GdkEventAny*) {
            mapped_ = true;
            // A load held back by setUrl starts once the window is mapped.
            if (std::exchange(loadWaitsForMap_, false)) queueLoad();
            return false;
        },
        false);
    window_.signal_unmap_event().connect(
        [this](GdkEventAny*) {
            mapped_ = false;
            return false;
        },
        false);
    closeObserver_ = services_.center->addObserver("SendEmailCloseNotification",
                                                   [this] { closeWindow(); });
}

AppOtherSettingWindow::~AppOtherSettingWindow() {
    *alive_ = false;
    loadTimeout_.cancel();
    closeObserver_.reset();
    settingView_.reset();
}

namespace {

bool aWindowOfOursIsActive() {
    for (Gtk::Window* window : Gtk::Window::list_toplevels())
        if (window->is_active()) return true;
    return false;
}

}  // namespace

void AppOtherSettingWindow::showWindow() {
    // Asked for from a window of ours (its settings button, a page), it comes to the front with
    // the focus: a window manager keeps a window that may not take the focus below the focused
    // one. Asked for from elsewhere (the launch, a mouse key), it shows in front without taking
    // the keyboard from the application the user is typing in.
    const bool ours = aWindowOfOursIsActive();
    // Set on every call, since an earlier call may have left it false.
    window_.set_focus_on_map(ours);
    if (ours) return window_.present();
    window_.show();
    if (auto gdkWindow = window_.get_window()) gdkWindow->raise();
}

void AppOtherSettingWindow::closeWindow() {
    window_.hide();
}

void AppOtherSettingWindow::setUrl(const std::string& url) {
    window_.set_position(Gtk::WIN_POS_CENTER);
    pendingUrl_ = url;
    // A load already queued or waiting reads pendingUrl_ when it runs, so only the newest URL is
    // loaded. When setUrl follows showWindow before the map event, as in openPermissionPage, the
    // load waits for that event.
    if (loadQueued_ || loadWaitsForMap_) return;
    if (window_.get_visible() && !mapped_) {
        loadWaitsForMap_ = true;
        return;
    }
    queueLoad();
}

void AppOtherSettingWindow::queueLoad() {
    loadQueued_ = true;
    services_.dispatch->async([this, alive = std::weak_ptr<bool>(alive_)] {
        if (auto a = alive.lock(); a && *a) load();
    });
}

void AppOtherSettingWindow::load() {
    loadQueued_ = false;
    if (!settingView_) {
        // The view is created at the first load and reused for later URLs.
        settingView_ = std::make_unique<HomeContentView>(services_, /*ownPagesOnly=*/true);
        if (GtkWidget* widget = settingView_->widget()) {
            gtk_container_add(GTK_CONTAINER(window_.gobj()), widget);
            gtk_widget_show(widget);
        }
    }
    // Only the latest load is timed; an earlier timer is cancelled.
    loadTimeout_.cancel();
    settingView_->loadURL(pendingUrl_);
    loadTimeout_ = services_.dispatch->after(kLoadTimeout, [this, alive = std::weak_ptr<bool>(alive_)] {
        auto a = alive.lock();
        if (!a || !*a) return;
        WebView& view = settingView_->webView().view();
        if (view.isLoading()) {
            HXLog("page load timed out after {} s", kLoadTimeout);
            view.stopLoading();
        }
    });
}

namespace {

std::unique_ptr<AppOtherSettingWindow>& permissionSideWindow() {
    // Held through a pointer that is never freed, so the window is not torn down during static
    // destruction.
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

#include "home/HomeWindowController.h"

#include <gtkmm/cssprovider.h>

#include "home/AppOtherSettingWindow.h"
#include "home/page/PageHostServices.h"
#include "platform/Dispatch.h"

namespace mivora {

HomeWindowController::HomeWindowController(HomeViewServices services) {
    window_.set_title("MivoraAI");
    window_.set_resizable(true);
    window_.set_deletable(true);
    // Closing only hides it: the menu-bar item and a second launch bring it back.
    window_.signal_delete_event().connect([this](GdkEventAny*) {
        window_.hide();
        return true;
    });
    auto css = Gtk::CssProvider::create();
    css->load_from_data("window { background-color: #ffffff; }");
    window_.get_style_context()->add_provider(css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);

    Dispatch* dispatch = services.pages->dispatch;
    homeVc_ = std::make_unique<HomeViewController>(std::move(services), window_);
    window_.set_titlebar(homeVc_->band());
    window_.add(homeVc_->view());
    homeVc_->windowFrame().applyStartSize();

    // The page views come after the window is on the screen.
    window_.signal_map_event().connect(
        [this, dispatch, alive = std::weak_ptr<bool>(alive_)](GdkEventAny*) {
            if (!homeVc_->isLoaded())
                dispatch->async([this, alive] {
                    if (auto a = alive.lock(); a && *a) homeVc_->viewDidLoad();
                });
            // The launch may have opened the permission page before this window: what it asks
            // of the user stays in front, not hidden behind the larger window.
            if (AppOtherSettingWindow* permission = AppOtherSettingWindow::permissionWindow();
                permission && permission->window().get_visible())
                permission->showWindow();
            return false;
        },
        false);
}

HomeWindowController::~HomeWindowController() {
    *alive_ = false;
}

void HomeWindowController::showWindow() {
    window_.show();
}

void HomeWindowController::makeKeyAndOrderFront() {
    window_.present();
}

void HomeWindowController::closes() {
    window_.iconify();
}

}  // namespace mivora

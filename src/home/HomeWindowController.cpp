#include "home/HomeWindowController.h"

#include <gdkmm/monitor.h>
#include <gtkmm/cssprovider.h>


namespace mivora {

HomeWindowController::HomeWindowController() {
    window_.set_title("MivoraAI");
    window_.set_resizable(true);
    window_.set_deletable(true);
    int width = 1024, height = 768;
    if (auto display = Gdk::Display::get_default()) {
        auto monitor = display->get_primary_monitor();
        if (!monitor && display->get_n_monitors() > 0) monitor = display->get_monitor(0);
        if (monitor) {
            Gdk::Rectangle area;
            monitor->get_workarea(area);
            width = static_cast<int>(area.get_width() * 0.8);
            height = static_cast<int>(area.get_height() * 0.7);
        }
    }
    window_.set_default_size(width, height);
    window_.set_position(Gtk::WIN_POS_CENTER);
    // Closing only hides it: the menu-bar item and a second launch bring it back.
    window_.signal_delete_event().connect([this](GdkEventAny*) {
        window_.hide();
        return true;
    });

    auto css = Gtk::CssProvider::create();
    css->load_from_data("window, box { background-color: #ffffff; }");
    window_.get_style_context()->add_provider(css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    content_.get_style_context()->add_provider(css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    window_.add(content_);
    content_.show();
}

void HomeWindowController::showWindow() {
    window_.show();
}

void HomeWindowController::makeKeyAndOrderFront() {
    window_.present();
}

}  // namespace mivora

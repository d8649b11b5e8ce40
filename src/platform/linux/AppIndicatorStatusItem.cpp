/*
 * Puts the application's status item into the desktop's panel through Ayatana AppIndicator.
 * makeDesktop hands out this kind, and install creates one indicator that shows the given menu,
 * title and icon from the given folder. The indicator's reference is held until the item is
 * destroyed.
 */
#include "platform/linux/AppIndicatorStatusItem.h"

#include <gtkmm/menu.h>
#include <gtkmm/menuitem.h>
#include <libayatana-appindicator/app-indicator.h>

namespace mivora {

std::unique_ptr<StatusItem> StatusItem::makeDesktop() {
    return std::make_unique<AppIndicatorStatusItem>();
}

AppIndicatorStatusItem::~AppIndicatorStatusItem() {
    if (indicator_) g_object_unref(indicator_);
}

void AppIndicatorStatusItem::install(Gtk::Menu& menu, Gtk::MenuItem& activateItem,
                                     const std::string& tooltip,
                                     const std::filesystem::path& iconFolder,
                                     const std::string& icon) {
    // A second install is ignored, so the first menu, title and icon stay.
    if (indicator_) return;
    indicator_ = app_indicator_new_with_path(
        "mivora", icon.c_str(), APP_INDICATOR_CATEGORY_APPLICATION_STATUS, iconFolder.c_str());
    app_indicator_set_title(indicator_, tooltip.c_str());
    app_indicator_set_menu(indicator_, menu.gobj());
    // A middle click on the indicator activates activateItem.
    app_indicator_set_secondary_activate_target(indicator_, GTK_WIDGET(activateItem.gobj()));
    app_indicator_set_status(indicator_, APP_INDICATOR_STATUS_ACTIVE);
}

}  // namespace mivora

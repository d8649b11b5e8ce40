/*
 * Builds the status-item menu: two items titled through the localize callback, each forwarding its
 * activation to the callback passed in.
 */
#include "app/StatusItemMenu.h"

namespace mivora {

StatusItemMenu::StatusItemMenu(const Localize& localize, std::function<void()> openApp,
                               std::function<void()> exitApp)
    : open_(localize("打开MivoraAI")), exit_(localize("退出MivoraAI")) {
    open_.signal_activate().connect(std::move(openApp));
    exit_.signal_activate().connect(std::move(exitApp));
    menu_.append(open_);
    menu_.append(exit_);
    menu_.show_all();
}

}  // namespace mivora

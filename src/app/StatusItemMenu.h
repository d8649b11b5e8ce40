#pragma once

#include <gtkmm/menu.h>
#include <gtkmm/menuitem.h>

#include <functional>
#include <string>

namespace mivora {

// The menu of the menu-bar item: "打开MivoraAI" and "退出MivoraAI", titles looked up once when
// it is made.
class StatusItemMenu {
  public:
    using Localize = std::function<std::string(const std::string& key)>;

    StatusItemMenu(const Localize& localize, std::function<void()> openApp,
                   std::function<void()> exitApp);

    Gtk::Menu& menu() { return menu_; }
    Gtk::MenuItem& openItem() { return open_; }
    Gtk::MenuItem& exitItem() { return exit_; }

  private:
    Gtk::Menu menu_;
    Gtk::MenuItem open_;
    Gtk::MenuItem exit_;
};

}  // namespace mivora

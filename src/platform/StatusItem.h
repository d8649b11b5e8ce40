#pragma once

#include <filesystem>
#include <memory>
#include <string>

namespace Gtk {
class Menu;
class MenuItem;
}  // namespace Gtk

namespace mivora {

// The item in the desktop's panel (the status area). Without a panel it exists and shows nowhere.
class StatusItem {
  public:
    virtual ~StatusItem() = default;
    // icon is a file name without extension in iconFolder; activateItem is what a middle click
    // (the panel's secondary activation) runs.
    virtual void install(Gtk::Menu& menu, Gtk::MenuItem& activateItem, const std::string& tooltip,
                         const std::filesystem::path& iconFolder, const std::string& icon) = 0;

    static std::unique_ptr<StatusItem> makeDesktop();
};

}  // namespace mivora

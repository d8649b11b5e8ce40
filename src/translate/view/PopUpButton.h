#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/menu.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/ui/DarkModeManager.h"

namespace mivora {

// A small drop-down: a thinly bordered button showing the current choice on one line, cut at its
// end, with a down arrow after it. A press opens a menu of the titles, built anew for each
// press; each item carries its index as its tag.
class PopUpButton : public Gtk::Button {
  public:
    using SelectedBlock = std::function<void(int64_t index, const std::string& title)>;

    PopUpButton();
    ~PopUpButton() override;

    // Replaces the titles; rebuilds a menu that exists.
    void updateMenuWithTitleArray(std::vector<std::string> titles);
    // Shows the title at the index; an index outside the titles changes nothing.
    void updateWithIndex(int64_t index);
    // Reports the choice of the item with this tag, as a menu item does.
    void clickItem(int64_t tag);

    const std::vector<std::string>& titles() const { return titles_; }
    // The shown title.
    std::string title() const { return textField_.get_text().raw(); }
    // Sets the shown title directly.
    void setTitle(const std::string& title) { textField_.set_text(title); }
    Gtk::Label& textField() { return textField_; }
    Gtk::Image& imageView() { return imageView_; }
    // The current menu; null before the first press with titles and after each choice.
    Gtk::Menu* customMenu() { return customMenu_.get(); }

    SelectedBlock menuItemSeletedBlock;

  private:
    void pressed();
    void setupMenu();
    void dropMenu();

    Gtk::Box content_{Gtk::ORIENTATION_HORIZONTAL};
    Gtk::Label textField_;
    Gtk::Image imageView_;
    std::unique_ptr<Gtk::Menu> customMenu_;
    std::unique_ptr<Gtk::Menu> retired_;  // a menu whose item is being activated
    std::vector<std::string> titles_;
    DarkModeManager::Observation appearance_;
};

}  // namespace mivora

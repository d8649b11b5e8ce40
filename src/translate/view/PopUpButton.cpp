/*
 * A drop-down button over a list of titles. A press builds the menu, attached to the button, or
 * refills the one that exists, and pops it up from the press. Choosing an item shows its title,
 * calls the selection block and retires the menu. The retired menu is freed on the next idle turn,
 * since the item's activation is still running inside it.
 */
#include "translate/view/PopUpButton.h"

#include <glibmm/main.h>
#include <gtkmm/menuitem.h>
#include <sigc++/adaptors/track_obj.h>

#include "translate/view/TranslateViewStyle.h"

namespace mivora {

namespace {

constexpr int kInset = 5;
constexpr int kArrowSize = 8;
constexpr int kArrowGap = 3;

void release(std::unique_ptr<Gtk::Menu>& menu) {
    if (!menu) return;
    // Detached first, so the button no longer holds the menu that is about to be destroyed.
    if (menu->get_attach_widget()) menu->detach();
    menu.reset();
}

}  // namespace

PopUpButton::PopUpButton() {
    translateStyle::install();
    get_style_context()->add_class("mv-popup");
    appearance_ = translateStyle::followAppearance(*this);
    set_relief(Gtk::RELIEF_NONE);
    set_focus_on_click(false);
    set_can_focus(false);

    textField_.set_text("");
    textField_.set_single_line_mode(true);
    textField_.set_lines(1);
    textField_.set_ellipsize(Pango::ELLIPSIZE_END);
    textField_.set_xalign(0);
    textField_.set_valign(Gtk::ALIGN_CENTER);
    imageView_.set(translateStyle::image("arrow_down", kArrowSize));
    imageView_.set_size_request(kArrowSize, kArrowSize);
    imageView_.set_margin_start(kArrowGap);
    imageView_.set_valign(Gtk::ALIGN_CENTER);
    imageView_.set_margin_top(2);  // its centre 1 below the title's
    content_.pack_start(textField_, true, true);
    content_.pack_start(imageView_, false, false);
    content_.set_halign(Gtk::ALIGN_CENTER);
    content_.set_valign(Gtk::ALIGN_CENTER);
    content_.set_margin_start(kInset);
    content_.set_margin_end(kInset);
    // The button has no title of its own: the content view shows it.
    add(content_);
    content_.show_all();
    signal_clicked().connect([this] { pressed(); });
}

PopUpButton::~PopUpButton() {
    appearance_.reset();
    // Both the current menu and one still waiting to be freed go with the button.
    release(customMenu_);
    release(retired_);
}

void PopUpButton::pressed() {
    // With no titles a press opens nothing.
    if (titles_.empty()) return;
    setupMenu();
    // The press that opened it, so the menu takes its grab from it.
    GdkEvent* trigger = gtk_get_current_event();
    // The menu's top left is placed at the button's top left.
    customMenu_->popup_at_widget(this, Gdk::GRAVITY_NORTH_WEST, Gdk::GRAVITY_NORTH_WEST, trigger);
    // gtk_get_current_event returns a copy, which is freed here.
    if (trigger) gdk_event_free(trigger);
}

void PopUpButton::setupMenu() {
    if (!customMenu_) {
        customMenu_ = std::make_unique<Gtk::Menu>();
        customMenu_->attach_to_widget(*this);
    }
    for (auto* child : customMenu_->get_children()) {
        customMenu_->remove(*child);
        // The items were made with new and are not managed, so each refill deletes the ones
        // before.
        delete child;
    }
    for (size_t i = 0; i < titles_.size(); ++i) {
        auto* item = new Gtk::MenuItem(titles_[i]);
        const auto tag = static_cast<int64_t>(i);
        // Each item holds its index by value as its tag.
        item->signal_activate().connect([this, tag] { clickItem(tag); });
        customMenu_->append(*item);
    }
    customMenu_->show_all();
}

void PopUpButton::clickItem(int64_t tag) {
    const std::string chosen =
        tag >= 0 && static_cast<size_t>(tag) < titles_.size() ? titles_[static_cast<size_t>(tag)]
                                                               : std::string();
    updateWithIndex(tag);
    if (auto block = menuItemSeletedBlock) block(tag, chosen);
    // Dropped after the block, so the block runs while the menu still exists.
    dropMenu();
}

void PopUpButton::dropMenu() {
    // The item being activated belongs to this menu: it goes on the next turn.
    release(retired_);
    retired_ = std::move(customMenu_);
    // track_obj ties the idle callback to the button, so it does not run once the button is gone.
    Glib::signal_idle().connect_once(sigc::track_obj([this] { release(retired_); }, *this));
}

void PopUpButton::updateMenuWithTitleArray(std::vector<std::string> titles) {
    titles_ = std::move(titles);
    // After a choice there is no menu, so new titles wait for the next press to build one.
    if (customMenu_) setupMenu();
}

void PopUpButton::updateWithIndex(int64_t index) {
    if (index < 0 || static_cast<size_t>(index) >= titles_.size()) return;
    textField_.set_text(titles_[static_cast<size_t>(index)]);
}

}  // namespace mivora

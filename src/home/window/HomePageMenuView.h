#pragma once

#include <gtkmm/button.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/fixed.h>
#include <gtkmm/scrolledwindow.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "home/window/HomeDeviceRoad.h"

namespace mivora {

class Dispatch;
class HXUserInfoData;
class NotificationCenter;

class HomeTopBarViewDelegate {
  public:
    virtual ~HomeTopBarViewDelegate() = default;
    virtual void topTabAction(int64_t tag) = 0;
};

// The tab bar in the home window's band: a strip of buttons, one per tab that is not hidden,
// scrolled sideways without scrollbars. The selected button has the profile's theme colour; a
// click selects it, scrolls one step towards it and tells the delegate. Main loop only.
class HomePageMenuView {
  public:
    static constexpr double kAnimationSeconds = 0.2;

    struct Look {
        HXUserInfoData* session = nullptr;
        NotificationCenter* center = nullptr;
        Dispatch* dispatch = nullptr;
        std::filesystem::path images;
        // Six hexadecimal digits.
        std::function<std::string()> themeColorName;
        // Base64 of the device tab's picture; "" for none.
        std::function<std::string()> tabImage;
    };

    explicit HomePageMenuView(Look look);
    ~HomePageMenuView();
    HomePageMenuView(const HomePageMenuView&) = delete;
    HomePageMenuView& operator=(const HomePageMenuView&) = delete;

    Gtk::Widget& widget() { return scrollView_; }
    HomeTopBarViewDelegate* delegate = nullptr;

    // Makes the buttons of tabs unless the strip holds some already; tab `selected` gets the
    // selected colours.
    void createTabButtons(const std::vector<HomeTab>& tabs, std::optional<size_t> selected);
    void removeTabButtons();
    void buttonAction(Gtk::Button* button);
    // "Open the application": the first tab after the first one that has a button.
    void refreshSelectButton(const std::vector<HomeTab>& tabs);

    Gtk::Button* currBtn() const { return currBtn_; }
    Gtk::Button* buttonWithTag(int64_t tag) const;
    std::vector<Gtk::Button*> buttons() const;
    int64_t tagOf(const Gtk::Button* button) const;
    bool isSelected(const Gtk::Button* button) const;
    // Where the strip is scrolling to (or stands).
    double scrollTarget() const { return target_; }
    double stripWidth() const { return stripWidth_; }

    // The title's width in the 15-pixel system font.
    static double titleWidth(Gtk::Widget& widget, const std::string& title);

  private:
    struct Tab {
        int64_t tag = 0;
        std::unique_ptr<Gtk::Button> button;
    };
    void setSelected(Gtk::Button* button, bool selected);
    void applyTheme();
    void scrollTo(double origin);

    Look look_;
    Gtk::ScrolledWindow scrollView_;
    Gtk::Fixed contentView_;
    std::vector<Tab> tabs_;
    Gtk::Button* currBtn_ = nullptr;
    Glib::RefPtr<Gtk::CssProvider> css_;
    double stripWidth_ = 0;
    double target_ = 0;
    double from_ = 0;
    int64_t startTime_ = -1;
    guint tick_ = 0;
};

}  // namespace mivora

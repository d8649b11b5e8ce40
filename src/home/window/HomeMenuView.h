#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>

#include <cstdint>
#include <functional>
#include <string>

#include "core/NotificationCenter.h"

namespace mivora {

class HomeMenuViewDelegate {
  public:
    virtual ~HomeMenuViewDelegate() = default;
    // 100 settings, 101 support, 102 feedback, 0 anything else.
    virtual void menuOperationWith(int64_t code) = 0;
};

// A side menu of three buttons (settings, support, feedback) in the interface language; the
// support button is left out for the Brelle edition. Nothing in the application makes one.
class HomeMenuView : public Gtk::Box {
  public:
    static constexpr int64_t kSettingCode = 100;
    static constexpr int64_t kSupportCode = 101;
    static constexpr int64_t kFeedbackCode = 102;

    HomeMenuView(std::function<std::string(const std::string&)> localized,
                 std::function<bool()> isBrelle, NotificationCenter& center);

    void setUILanage();
    void btnAction(Gtk::Widget* sender);

    HomeMenuViewDelegate* delegate = nullptr;
    Gtk::Button settingBtn;
    Gtk::Button supportBtn;
    Gtk::Button feedbackBtn;
    // The gap above the support button: 44 when it shows, 0 when it is left out.
    int topTraint = 44;

  private:
    std::function<std::string(const std::string&)> localized_;
    std::function<bool()> isBrelle_;
    NotificationCenter::Token languageObserver_;
    NotificationCenter::Token deviceObserver_;
};

}  // namespace mivora

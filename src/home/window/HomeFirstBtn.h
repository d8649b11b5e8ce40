#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>

#include <filesystem>
#include <memory>
#include <string>

#include "core/NotificationCenter.h"

namespace mivora {

class Dispatch;
class HXUserInfoData;

// The device tab's button: the device's picture, its title, how it is connected and its battery,
// refreshed on "RefreshPowerNotification". Main loop only.
class HomeFirstBtn : public Gtk::Button {
  public:
    // tabImage: base64 of the profile's device tab picture ("" for none), decoded off the main
    // loop. images: the folder of "ic_usb", "ic_bluetooth" and "power_N".
    HomeFirstBtn(const std::string& title, std::string tabImage, HXUserInfoData& session,
                 NotificationCenter& center, Dispatch& dispatch, std::filesystem::path images);
    ~HomeFirstBtn() override;

    void refreshUI();

    Gtk::Image& statusImageView() { return statusImageView_; }
    Gtk::Image& powerImageView() { return powerImageView_; }
    Gtk::Image& deviceImageView() { return deviceImageView_; }
    // The names shown now, for tests and the log.
    const std::string& statusImageName() const { return statusName_; }
    const std::string& powerImageName() const { return powerName_; }

  private:
    void createSubView(std::string tabImage, Dispatch& dispatch);
    void setImage(Gtk::Image& view, const std::string& name, int width, int height);

    HXUserInfoData& session_;
    std::filesystem::path images_;
    Gtk::Box row_{Gtk::ORIENTATION_HORIZONTAL};
    Gtk::Image deviceImageView_;
    Gtk::Label title_;
    Gtk::Image statusImageView_;
    Gtk::Image powerImageView_;
    std::string statusName_;
    std::string powerName_;
    NotificationCenter::Token powerObserver_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace mivora

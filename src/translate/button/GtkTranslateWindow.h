#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/image.h>
#include <gtkmm/window.h>

#include <filesystem>

#include "translate/button/TranslateWindow.h"
#include "translate/view/GtkTranslateViewWindow.h"

namespace mivora {

// The button window in GTK: an undecorated utility window kept above the others that neither
// takes the focus when shown nor accepts it, holding the rounded view with the image button.
class GtkTranslateWindow : public TranslateWindow {
  public:
    static constexpr int kImageSize = 22;

    // images: the folder of "icon_fy_r"; empty for the application's resources.
    explicit GtkTranslateWindow(std::filesystem::path images = {});
    ~GtkTranslateWindow() override;

    void setButtonAction(std::function<void()> action) override { action_ = std::move(action); }
    void setButtonStyle(const ButtonStyle& style) override;
    void setButtonHidden(bool hidden) override;
    bool isButtonHidden() const override { return !view_.get_visible(); }
    Rect frame() const override;
    void setFrameTopLeftPoint(Point topLeft) override;
    void orderFront() override;
    void orderOut() override;
    bool isVisible() const override { return window_.get_visible(); }
    // Hosts a GtkTranslateView; none for any other view.
    std::shared_ptr<TranslateViewWindow> hostTranslateView(TranslateView& view) override;
    bool makeKeyAndOrderFront() override;
    bool isKeyWindow() const override { return window_.has_toplevel_focus(); }

    // For display tests.
    Gtk::Window& window() { return window_; }
    Gtk::Button& button() { return button_; }
    const ButtonStyle& style() const { return style_; }

  private:
    Gtk::Window window_;
    Gtk::Box view_;
    Gtk::Button button_;
    Gtk::Image image_;
    Glib::RefPtr<Gtk::CssProvider> css_ = Gtk::CssProvider::create();
    std::function<void()> action_;
    ButtonStyle style_;
    Point topLeft_;
    // The hosted translate view's window, while one is hosted.
    std::shared_ptr<GtkTranslateViewWindow> viewWindow_;
};

}  // namespace mivora

#pragma once

#include <gtkmm/fixed.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>
#include <gtkmm/window.h>

#include <filesystem>
#include <map>

#include "voice/ui/SpeechOverlaySurface.h"

namespace mivora {

// The overlay strip in GTK: an undecorated notification window kept above the others that
// neither takes nor accepts the focus. It paints its own dark rounded background and the theme
// square; images come from the resources' images folder (name.svg, else name.png).
class GtkSpeechOverlaySurface : public SpeechOverlaySurface {
  public:
    static constexpr int kWidth = 278;
    static constexpr int kHeight = 54;
    static constexpr int kIconSize = 54;

    explicit GtkSpeechOverlaySurface(std::filesystem::path images = {});
    ~GtkSpeechOverlaySurface() override;

    void setTipBackground(const Color& color) override;
    void setTipImage(const std::string& name) override;
    void setVolumeImage(const std::string& name) override;
    void setTipText(const std::string& text) override;
    void setFrame(const ScreenGeometry::Rect& frame) override;
    void orderFront() override;
    void orderOut() override;

    // For display tests.
    Gtk::Window& window() { return window_; }
    const Gtk::Label& tipTextView() const { return tipTextView_; }
    bool hasTipImage() const { return static_cast<bool>(tipImageView_.get_pixbuf()); }
    bool hasVolumeImage() const { return static_cast<bool>(volumeView_.get_pixbuf()); }
    Gtk::Image& volumeView() { return volumeView_; }

  private:
    void setImage(Gtk::Image& view, const std::string& name, int width, int height);

    std::filesystem::path images_;
    // Images by name and size; the level changes many times a second.
    std::map<std::string, Glib::RefPtr<Gdk::Pixbuf>> cache_;
    std::map<const Gtk::Image*, std::string> shown_;  // the key each view shows, "" for none
    // The meter changes with every audio report; the overlay follows at most this often.
    static constexpr unsigned kVolumeIntervalMs = 40;
    std::string pendingVolume_;
    sigc::connection volumeQuiet_;
    Color tipBackground_ = Color::clear();
    Gtk::Window window_;
    Gtk::Overlay overlay_;
    Gtk::Fixed fixed_;
    Gtk::Image tipImageView_;
    Gtk::Image volumeView_;
    Gtk::Label tipTextView_;
};

}  // namespace mivora

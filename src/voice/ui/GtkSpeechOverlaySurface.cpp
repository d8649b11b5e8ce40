/*
 * Builds and updates the overlay strip as one GTK window: the tip icon on the left, the volume
 * meter to its right, and the tip text centred over both. The window paints its own transparent
 * backdrop, dark rounded body and tip-colour square, so setTipBackground only stores the colour
 * and asks for a redraw. Images go through setImage, which caches decoded pixbufs by name and size
 * and remembers what each view shows so a repeat costs nothing. setVolumeImage also limits meter
 * updates to one per kVolumeIntervalMs.
 */
#include "voice/ui/GtkSpeechOverlaySurface.h"

#include <glibmm/main.h>
#include <gtkmm/cssprovider.h>

#include <cmath>

#include "core/Log.h"
#include "core/ValidUtf8.h"
#include "core/storage/Paths.h"
#include "core/ui/ColorHex.h"

namespace mivora {

namespace {

constexpr double kRadius = 10;

// Traces the outline one quarter arc per corner, starting at the top right and going round.
// close_path joins the last arc back to the first.
void roundedRect(const Cairo::RefPtr<Cairo::Context>& cr, double w, double h) {
    cr->begin_new_sub_path();
    cr->arc(w - kRadius, kRadius, kRadius, -M_PI / 2, 0);
    cr->arc(w - kRadius, h - kRadius, kRadius, 0, M_PI / 2);
    cr->arc(kRadius, h - kRadius, kRadius, M_PI / 2, M_PI);
    cr->arc(kRadius, kRadius, kRadius, M_PI, 3 * M_PI / 2);
    cr->close_path();
}

}  // namespace

// An empty path selects the images folder under the resources.
GtkSpeechOverlaySurface::GtkSpeechOverlaySurface(std::filesystem::path images)
    : images_(images.empty() ? Paths::resources() / "images" : std::move(images)) {
    window_.set_decorated(false);
    window_.set_resizable(false);
    window_.set_skip_taskbar_hint(true);
    window_.set_skip_pager_hint(true);
    window_.set_keep_above(true);
    window_.set_type_hint(Gdk::WINDOW_TYPE_HINT_NOTIFICATION);
    window_.set_accept_focus(false);
    window_.set_focus_on_map(false);
    window_.set_default_size(kWidth, kHeight);
    window_.set_size_request(kWidth, kHeight);
    window_.set_app_paintable(true);
    // With an RGBA visual, the area outside the rounded corners can be transparent.
    if (auto visual = window_.get_screen()->get_rgba_visual()) {
        gtk_widget_set_visual(GTK_WIDGET(window_.gobj()), visual->gobj());
    }
    window_.signal_draw().connect(
        [this](const Cairo::RefPtr<Cairo::Context>& cr) {
            const double w = window_.get_allocated_width();
            const double h = window_.get_allocated_height();
            // OPERATOR_SOURCE replaces pixels instead of blending, so the whole surface starts
            // fully transparent. save/restore brings the default operator back before the fills.
            cr->save();
            cr->set_operator(Cairo::OPERATOR_SOURCE);
            cr->set_source_rgba(0, 0, 0, 0);
            cr->paint();
            cr->restore();
            roundedRect(cr, w, h);
            const Color dark = hex::pz_colorWithHexString("#292929");
            cr->set_source_rgba(dark.red, dark.green, dark.blue, dark.alpha);
            // fill_preserve keeps the rounded path so that clip can hold the square inside it.
            // Without the clip, the square's left corners would stick out past the rounded ones.
            cr->fill_preserve();
            // The icon's square in the theme colour, inside the rounded corners.
            cr->clip();
            cr->rectangle(0, 0, kIconSize, kIconSize);
            cr->set_source_rgba(tipBackground_.red, tipBackground_.green, tipBackground_.blue,
                                tipBackground_.alpha);
            cr->fill();
            cr->reset_clip();
            // Returning false lets GTK draw the child widgets over this background.
            return false;
        },
        false);

    auto css = Gtk::CssProvider::create();
    css->load_from_data("label { color: #ffffff; font-size: 17px; }");
    tipTextView_.get_style_context()->add_provider(css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    tipTextView_.set_halign(Gtk::ALIGN_CENTER);
    tipTextView_.set_valign(Gtk::ALIGN_CENTER);
    tipTextView_.set_ellipsize(Pango::ELLIPSIZE_END);
    // Long tips end in an ellipsis after about 20 characters instead of widening the fixed-size
    // window.
    tipTextView_.set_max_width_chars(20);

    tipImageView_.set_size_request(kIconSize, kIconSize);
    volumeView_.set_size_request(kWidth - kIconSize, kHeight);
    fixed_.put(tipImageView_, 0, 0);
    fixed_.put(volumeView_, kIconSize, 0);
    overlay_.add(fixed_);
    overlay_.add_overlay(tipTextView_);
    window_.add(overlay_);
    overlay_.show_all();
}

// The quiet-period timeout captures this, so it is disconnected before the surface goes.
GtkSpeechOverlaySurface::~GtkSpeechOverlaySurface() {
    volumeQuiet_.disconnect();
    window_.hide();
}

void GtkSpeechOverlaySurface::setImage(Gtk::Image& view, const std::string& name, int width,
                                       int height) {
    // A name with a '/' is treated like an empty one and clears the view. The key joins name and
    // size, for example tip@54x54, so one name at two sizes is cached twice.
    const bool usable = !name.empty() && name.find('/') == std::string::npos;
    const std::string key =
        usable ? name + "@" + std::to_string(width) + "x" + std::to_string(height) : "";
    // The meter asks for its image with every audio report: the same image again must not
    // cost a relayout and a redraw of the overlay.
    std::string& shown = shown_[&view];
    if (key == shown) return;
    shown = key;
    if (!usable) {
        view.clear();
        return;
    }
    auto cached = cache_.find(key);
    // The SVG is tried before the PNG, and a file that fails to load is logged before the next one
    // is tried. When neither loads, an empty pixbuf is still cached, so the folder is not searched
    // again for that name and size.
    if (cached == cache_.end()) {
        Glib::RefPtr<Gdk::Pixbuf> image;
        for (const char* ext : {".svg", ".png"}) {
            const auto file = images_ / (name + ext);
            if (!std::filesystem::exists(file)) continue;
            try {
                // true keeps the aspect ratio within width by height.
                image = Gdk::Pixbuf::create_from_file(file.string(), width, height, true);
                break;
            } catch (const Glib::Error& e) {
                HXLog("image {} unreadable: {}", file.string(), e.what().raw());
            }
        }
        cached = cache_.emplace(key, image).first;
    }
    if (cached->second)
        view.set(cached->second);
    else
        view.clear();
}

void GtkSpeechOverlaySurface::setTipBackground(const Color& color) {
    tipBackground_ = color;
    window_.queue_draw();
}

void GtkSpeechOverlaySurface::setTipImage(const std::string& name) {
    setImage(tipImageView_, name, kIconSize, kIconSize);
}

void GtkSpeechOverlaySurface::setVolumeImage(const std::string& name) {
    pendingVolume_ = name;
    if (volumeQuiet_.connected()) return;  // the quiet period's end shows the latest
    // The first image after a quiet spell shows at once. The timeout then shows the latest pending
    // image every 40 ms while it keeps changing, and it stops when nothing changed, so the next
    // image shows at once again. Example: A, B and C arriving 10 ms apart show A at once and C at
    // 40 ms; B is never drawn.
    setImage(volumeView_, name, kWidth - kIconSize, kHeight);
    volumeQuiet_ = Glib::signal_timeout().connect(
        [this] {
            const std::string before = shown_[&volumeView_];
            setImage(volumeView_, pendingVolume_, kWidth - kIconSize, kHeight);
            return shown_[&volumeView_] != before;  // a change opens another quiet period
        },
        kVolumeIntervalMs);
}

void GtkSpeechOverlaySurface::setTipText(const std::string& text) {
    tipTextView_.set_text(validUtf8(text));
}

void GtkSpeechOverlaySurface::setFrame(const ScreenGeometry::Rect& frame) {
    // Only the origin is used, truncated to whole pixels. The window keeps its fixed 278 x 54
    // size.
    window_.move(static_cast<int>(frame.x), static_cast<int>(frame.y));
}

void GtkSpeechOverlaySurface::orderFront() {
    window_.show();
    // The GDK window exists only once the widget is realized, so raise is guarded.
    if (auto w = window_.get_window()) w->raise();
}

void GtkSpeechOverlaySurface::orderOut() {
    window_.hide();
}

}  // namespace mivora

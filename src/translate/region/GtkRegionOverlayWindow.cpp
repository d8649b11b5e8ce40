/*
 * A GTK popup window that implements the region overlay. A drawing area fills the window and is
 * painted by the selection view, and a horizontal box of four tool buttons is laid over it through
 * a Gtk::Overlay. The controller sets the frame, content view and toolbar through the interface.
 * The draw signal forwards to the view, and the overlay's child-position signal places the button
 * box from the toolbar's frame, turning its upward y into GTK's downward y. View and toolbar are
 * borrowed pointers read anew at each signal, so setting them to null stops drawing and clicks at
 * once.
 */
#include "translate/region/GtkRegionOverlayWindow.h"

#include <gtkmm/cssprovider.h>

#include <cmath>
#include <filesystem>

#include "core/Log.h"
#include "core/storage/Paths.h"
#include "translate/region/ScreenRegionView.h"
#include "translate/region/ScreenshotOperaView.h"

namespace mivora {

namespace {

// Strips the theme's button padding, borders, shadows and minimum sizes so each button takes
// exactly the size the toolbar table gives; added at application priority so it overrides the
// theme.
constexpr const char* kToolCss =
    "button.region-tool { padding: 0; margin: 0; min-width: 0; min-height: 0; border: none;"
    " border-radius: 0; box-shadow: none; background: #ffffff; }"
    " button.region-tool:hover { background: #e6e6e6; }";

// Tries SVG before PNG in the resources images folder; a file that exists but fails to load is
// logged and the next extension tried, and an empty pointer comes back when neither works.
Glib::RefPtr<Gdk::Pixbuf> toolImage(const std::string& name, int size) {
    const auto folder = Paths::resources() / "images";
    for (const char* ext : {".svg", ".png"}) {
        const auto file = folder / (name + ext);
        if (!std::filesystem::exists(file)) continue;
        try {
            // Scaled into a size-by-size box with its aspect ratio kept.
            return Gdk::Pixbuf::create_from_file(file.string(), size, size, true);
        } catch (const Glib::Error& e) {
            HXLog("image {} unreadable: {}", file.string(), e.what().raw());
        }
    }
    return {};
}

// Rounds to the nearest integer with halves away from zero: 2.5 becomes 3, -2.5 becomes -3.
int whole(double v) {
    return static_cast<int>(std::lround(v));
}

}  // namespace

GtkRegionOverlayWindow::GtkRegionOverlayWindow() {
    window_.set_title("ScreenRegionSelector");
    window_.set_decorated(false);
    window_.set_keep_above(true);
    window_.set_skip_taskbar_hint(true);
    window_.set_app_paintable(true);
    window_.set_type_hint(Gdk::WINDOW_TYPE_HINT_UTILITY);

    // The view wants every left-button event on the area, which it sees through its monitor.
    area_.add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK | Gdk::BUTTON_MOTION_MASK |
                     Gdk::POINTER_MOTION_MASK);
    // Returning true stops further draw handling; with no view set the area is left unpainted.
    area_.signal_draw().connect([this](const Cairo::RefPtr<Cairo::Context>& cr) {
        if (view_) view_->drawRect(cr);
        return true;
    });
    // The cursor needs the area's GDK window, which exists only once the widget is realized, so it
    // cannot be set in the constructor.
    area_.signal_realize().connect([this] {
        area_.get_window()->set_cursor(
            Gdk::Cursor::create(area_.get_display(), Gdk::CROSSHAIR));
    });

    auto css = Gtk::CssProvider::create();
    css->load_from_data(kToolCss);
    // Entry i of the table is read for button i, so the table must hold at least four entries, and
    // its order fixes the buttons' order from left to right.
    const auto& table = ScreenshotOperaView::createSubviews();
    for (size_t i = 0; i < buttons_.size(); ++i) {
        auto& b = buttons_[i];
        b.get_style_context()->add_provider(css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        b.get_style_context()->add_class("region-tool");
        b.set_relief(Gtk::RELIEF_NONE);
        b.set_can_focus(false);
        b.set_size_request(whole(table[i].frame.width), whole(table[i].frame.height));
        // When no image loads, images_[i] stays empty but is still put on the button.
        if (auto image = toolImage(table[i].image, kIconSize)) images_[i].set(image);
        b.set_image(images_[i]);
        b.set_always_show_image(true);
        // The tag is copied into the lambda so a click reports this button's table entry rather
        // than a loop index.
        const int64_t tag = table[i].tag;
        b.signal_clicked().connect([this, tag] {
            // The delegate may drop the toolbar: it is read again for every click.
            if (toolbar_) toolbar_->buttonClicked(tag);
        });
        bar_.pack_start(b, Gtk::PACK_SHRINK);
    }
    overlay_.add(area_);
    overlay_.add_overlay(bar_);
    // The toolbar stands where its frame says, also partly or wholly off the monitor.
    overlay_.signal_get_child_position().connect(
        [this](Gtk::Widget* child, Gdk::Rectangle& allocation) {
            if (child != &bar_ || !toolbar_) return false;
            const auto& f = toolbar_->frame();
            // Toolbar frames are in view coordinates with y going up from the monitor's bottom;
            // subtracting from frame_.height gives GTK's downward y. Example: monitor height 1080,
            // frame y 500, height 40 gives a top of 540.
            allocation = Gdk::Rectangle(whole(f.x), whole(frame_.height - f.y - f.height),
                                        whole(f.width), whole(f.height));
            return true;
        },
        false);
    window_.add(overlay_);
    // show_all makes every child visible, so the bar is hidden again at once until a toolbar is
    // set.
    overlay_.show_all();
    bar_.hide();
}

GtkRegionOverlayWindow::~GtkRegionOverlayWindow() {
    // Hidden before its widgets are destroyed with the object.
    window_.hide();
}

void GtkRegionOverlayWindow::setFrame(const ScreenGeometry::Rect& frame) {
    frame_ = frame;
    window_.move(whole(frame.x), whole(frame.y));
    // Kept at least 1 by 1 because GTK refuses a zero or negative size; a degenerate frame still
    // gives a one-pixel window.
    window_.resize(std::max(1, whole(frame.width)), std::max(1, whole(frame.height)));
    // The bar's downward position depends on frame_.height, so it is laid out again after every
    // frame change.
    placeToolbar();
    area_.queue_draw();
}

void GtkRegionOverlayWindow::setContentView(ScreenRegionView* view) {
    view_ = view;
    area_.queue_draw();
}

void GtkRegionOverlayWindow::setToolbar(ScreenshotOperaView* toolbar) {
    toolbar_ = toolbar;
    placeToolbar();
}

void GtkRegionOverlayWindow::placeToolbar() {
    if (!toolbar_) {
        bar_.hide();
        return;
    }
    bar_.show();
    // queue_resize makes the overlay run its child-position handler again, which picks up the
    // toolbar's current frame.
    overlay_.queue_resize();
}

void GtkRegionOverlayWindow::setNeedsDisplay() {
    area_.queue_draw();
}

void GtkRegionOverlayWindow::makeKeyAndOrderFront() {
    window_.show();
    window_.present();
}

void GtkRegionOverlayWindow::orderOut() {
    window_.hide();
}

bool GtkRegionOverlayWindow::isVisible() const {
    return window_.get_visible();
}

GdkWindow* GtkRegionOverlayWindow::selectionSurface() const {
    // The drawing area has a window of its own; the toolbar's buttons sit on others.
    return gtk_widget_get_window(const_cast<GtkWidget*>(area_.Gtk::Widget::gobj()));
}

Gtk::Button* GtkRegionOverlayWindow::button(int64_t tag) {
    const auto& table = ScreenshotOperaView::createSubviews();
    // Uses the same table as the constructor, so the index found is that of the button built from
    // the matching entry.
    for (size_t i = 0; i < table.size(); ++i)
        if (table[i].tag == tag) return &buttons_[i];
    return nullptr;
}

}  // namespace mivora

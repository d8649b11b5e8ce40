/*
 * Shows the floating translate button as an undecorated, always-on-top window that does not take
 * the focus, and later hosts the translate view in that same window. The button's look is one CSS
 * provider that setButtonStyle rewrites, and a click runs the stored action. Until a view is
 * hosted, the frame is the kSide square at the last top-left point. After hostTranslateView, the
 * window accepts focus and resizes, and a view-window object holds its frame.
 */
#include "translate/button/GtkTranslateWindow.h"

#include <gdkmm/pixbuf.h>

#include <fmt/format.h>

#include "core/Log.h"
#include "core/storage/Paths.h"
#include "translate/button/TransSouSuoViewController.h"
#include "translate/view/GtkTranslateView.h"
#include "translate/view/NormalResultView.h"

namespace mivora {

namespace {

constexpr int kInset = static_cast<int>(TransSouSuoViewController::kInset);
// The window side is the image plus the inset on each side, which the button's margins fill.
constexpr int kSide = GtkTranslateWindow::kImageSize + 2 * kInset;

std::string css(const Color& c) {
    // Channels from 0 to 1 are scaled and rounded, so 0.5 gives 128; alpha stays a fraction, as
    // CSS rgba expects.
    return fmt::format("rgba({},{},{},{})", static_cast<int>(c.red * 255 + 0.5),
                       static_cast<int>(c.green * 255 + 0.5), static_cast<int>(c.blue * 255 + 0.5),
                       c.alpha);
}

Glib::RefPtr<Gdk::Pixbuf> loadImage(const std::filesystem::path& folder) {
    // The SVG is tried first, then the PNG, each scaled into a kImageSize square that keeps its
    // aspect ratio; a load error moves on to the next file.
    for (const char* ext : {".svg", ".png"}) {
        const auto file = folder / (std::string("icon_fy_r") + ext);
        try {
            return Gdk::Pixbuf::create_from_file(file.string(), GtkTranslateWindow::kImageSize,
                                                 GtkTranslateWindow::kImageSize, true);
        } catch (const Glib::Error&) {
        }
    }
    HXLog("the translate button's image is missing from {}", folder.string());
    // An empty result leaves the image widget empty; the button still works.
    return {};
}

}  // namespace

GtkTranslateWindow::GtkTranslateWindow(std::filesystem::path images) {
    window_.set_name("translate-window");
    window_.set_decorated(false);
    window_.set_resizable(false);
    window_.set_skip_taskbar_hint(true);
    window_.set_skip_pager_hint(true);
    window_.set_keep_above(true);
    window_.set_type_hint(Gdk::WINDOW_TYPE_HINT_UTILITY);
    // Keystrokes stay with the application the text was selected in.
    window_.set_accept_focus(false);
    window_.set_focus_on_map(false);
    window_.set_title("");
    // See-through corners where a compositor can show them.
    if (window_.get_screen()->is_composited()) {
        if (auto visual = window_.get_screen()->get_rgba_visual()) {
            gtk_widget_set_visual(GTK_WIDGET(window_.gobj()), visual->gobj());
            window_.set_app_paintable(true);
            // Connected before the default handler, this clears the whole window to transparent so
            // only the rounded view paints; returning false lets drawing continue.
            window_.signal_draw().connect(
                [](const Cairo::RefPtr<Cairo::Context>& cr) {
                    cr->save();
                    cr->set_operator(Cairo::OPERATOR_SOURCE);
                    cr->set_source_rgba(0, 0, 0, 0);
                    cr->paint();
                    cr->restore();
                    return false;
                },
                false);
        }
    }

    view_.set_name("translate-souSuo");
    view_.set_size_request(kSide, kSide);
    view_.get_style_context()->add_provider(css_, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    button_.set_name("translate-souSuoButton");
    button_.set_relief(Gtk::RELIEF_NONE);
    button_.set_can_focus(false);
    button_.set_focus_on_click(false);
    button_.get_style_context()->add_provider(css_, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    button_.set_margin_top(kInset);
    button_.set_margin_bottom(kInset);
    button_.set_margin_start(kInset);
    button_.set_margin_end(kInset);
    // An empty images path means the images folder under the resources.
    if (auto pixbuf = loadImage(images.empty() ? Paths::resources() / "images" : images)) {
        image_.set(pixbuf);
    }
    image_.set_size_request(kImageSize, kImageSize);
    button_.set_image(image_);
    button_.set_always_show_image(true);
    button_.signal_clicked().connect([this] {
        // The action may drop this window; keep it until the call returns.
        auto action = action_;
        if (action) action();
    });
    view_.pack_start(button_, true, true);
    view_.show_all();
    window_.add(view_);
    // The light style is applied last, once the provider is attached to both widgets, so the first
    // CSS reaches them.
    setButtonStyle(TransSouSuoViewController::lightStyle());
}

GtkTranslateWindow::~GtkTranslateWindow() {
    window_.hide();
}

void GtkTranslateWindow::setButtonStyle(const ButtonStyle& style) {
    style_ = style;
    // The border is drawn as an inset shadow, so it never changes the view's size.
    const std::string border =
        style.border && style.borderWidth > 0
            ? fmt::format("box-shadow: inset 0 0 0 {}px {};", style.borderWidth, css(*style.border))
            : std::string("box-shadow: none;");
    // Doubled braces are fmt's escapes for literal CSS braces. The button's own background, border
    // and padding are cleared, so only the view's colour, radius and border show.
    css_->load_from_data(fmt::format(
        "#translate-souSuo {{ background-color: {}; border-radius: {}px; {} }}\n"
        "#translate-souSuoButton {{ background: none; border: none; box-shadow: none; "
        "padding: 0; min-width: 0; min-height: 0; }}\n",
        css(style.background), TransSouSuoViewController::kCornerRadius, border));
}

void GtkTranslateWindow::setButtonHidden(bool hidden) {
    view_.set_visible(!hidden);
}

TranslateWindow::Rect GtkTranslateWindow::frame() const {
    // Once a view is hosted, its window object gives the frame; before that, the frame is the
    // button's square at the last top-left point.
    if (viewWindow_) return viewWindow_->frame();
    return {topLeft_.x, topLeft_.y, static_cast<double>(kSide), static_cast<double>(kSide)};
}

void GtkTranslateWindow::setFrameTopLeftPoint(Point topLeft) {
    topLeft_ = topLeft;
    if (viewWindow_) {
        auto frame = viewWindow_->frame();
        frame.x = topLeft.x;
        frame.y = topLeft.y;
        // The view window's recorded frame moves too and keeps its size, so frame() reports the
        // new point.
        viewWindow_->setKnownFrame(frame);
    }
    window_.move(static_cast<int>(topLeft.x), static_cast<int>(topLeft.y));
}

void GtkTranslateWindow::orderFront() {
    window_.show();
    // Raised without present(): that would ask for the focus.
    if (auto gdk = window_.get_window()) gdk->raise();
}

void GtkTranslateWindow::orderOut() {
    window_.hide();
}

std::shared_ptr<TranslateViewWindow> GtkTranslateWindow::hostTranslateView(TranslateView& view) {
    auto* gtkView = dynamic_cast<GtkTranslateView*>(&view);
    if (!gtkView) return nullptr;
    // The button's box is taken out, so the view becomes the window's only child.
    if (window_.get_child()) window_.remove();
    window_.add(gtkView->widget());
    // Typing goes into the view: the window takes the focus now, and sizes to the view.
    window_.set_accept_focus(true);
    window_.set_focus_on_map(true);
    window_.set_resizable(true);
    const double width = NormalResultView::kDefaultWindowWidth;
    // The width comes from the result view's default, and -1 leaves the height to GTK; fitHeight
    // then works from a known height of 1 at that width.
    window_.set_default_size(static_cast<int>(width), -1);
    viewWindow_ = std::make_shared<GtkTranslateViewWindow>(window_, ScreenGeometry::shared(),
                                                           [this] { orderOut(); });
    viewWindow_->setKnownFrame({topLeft_.x, topLeft_.y, width, 1});
    viewWindow_->fitHeight(width);
    return viewWindow_;
}

bool GtkTranslateWindow::makeKeyAndOrderFront() {
    window_.show();
    window_.present();
    // Without a window manager to hand it over, ask the server for the focus directly.
    if (!window_.has_toplevel_focus()) {
        if (auto gdk = window_.get_window()) gdk->focus(GDK_CURRENT_TIME);
    }
    // True only when the window ends up with the top-level focus, whichever request got it there.
    return window_.has_toplevel_focus();
}

}  // namespace mivora

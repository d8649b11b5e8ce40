#include "core/ui/GtkToastSurface.h"

#include <iterator>
#include <string>

namespace mivora {

namespace {
constexpr int kWidth = 200;
constexpr int kHeight = 100;
constexpr double kRadius = 8;
constexpr int kMargin = 8;
// Largest first; the last is still read at arm's length.
constexpr int kFontSizes[] = {16, 14, 12};
constexpr int kMaxLines = 6;

// Breaking inside a word adds no hyphen: in a path it would read as part of a name.
PangoAttrList* noHyphens() {
    PangoAttrList* list = pango_attr_list_new();
    pango_attr_list_insert(list, pango_attr_insert_hyphens_new(FALSE));
    return list;
}

std::string labelCss(int size) {
    return "label { color: #ffffff; font-size: " + std::to_string(size) + "px; font-weight: 500; }";
}
}  // namespace

GtkToastSurface::GtkToastSurface() {
    window_.set_default_size(kWidth, kHeight);
    window_.set_size_request(kWidth, kHeight);
    window_.set_resizable(false);
    window_.set_position(Gtk::WIN_POS_CENTER);
    window_.set_accept_focus(false);
    window_.set_focus_on_map(false);
    window_.set_type_hint(Gdk::WINDOW_TYPE_HINT_NOTIFICATION);
    window_.set_app_paintable(true);
    // Clear corners where a compositor can show them; without one they stay the panel colour.
    if (auto visual = window_.get_screen()->get_rgba_visual()) {
        gtk_widget_set_visual(GTK_WIDGET(window_.gobj()), visual->gobj());
    }
    // Connected before the default handler, which draws the label: the background goes first.
    window_.signal_draw().connect([this](const Cairo::RefPtr<Cairo::Context>& cr) {
        const double w = window_.get_allocated_width();
        const double h = window_.get_allocated_height();
        cr->save();
        cr->set_operator(Cairo::OPERATOR_SOURCE);
        cr->set_source_rgba(0, 0, 0, 0);
        cr->paint();
        cr->restore();
        cr->begin_new_sub_path();
        cr->arc(w - kRadius, kRadius, kRadius, -M_PI / 2, 0);
        cr->arc(w - kRadius, h - kRadius, kRadius, 0, M_PI / 2);
        cr->arc(kRadius, h - kRadius, kRadius, M_PI / 2, M_PI);
        cr->arc(kRadius, kRadius, kRadius, M_PI, 3 * M_PI / 2);
        cr->close_path();
        cr->set_source_rgba(0, 0, 0, 0.8);
        cr->fill();
        return false;
    }, false);

    fontSize_ = kFontSizes[0];
    css_->load_from_data(labelCss(fontSize_));
    label_.get_style_context()->add_provider(css_, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    label_.set_line_wrap(true);
    label_.set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
    label_.set_width_chars(18);
    label_.set_justify(Gtk::JUSTIFY_CENTER);
    label_.set_max_width_chars(18);
    // A long text is cut, not allowed to grow the panel past its size.
    label_.set_ellipsize(Pango::ELLIPSIZE_END);
    label_.set_lines(kMaxLines);
    PangoAttrList* attributes = noHyphens();
    gtk_label_set_attributes(label_.gobj(), attributes);
    pango_attr_list_unref(attributes);
    label_.set_margin_start(kMargin);
    label_.set_margin_end(kMargin);
    window_.add(label_);
    label_.show();
}

bool GtkToastSurface::fits(const std::string& text, int size) {
    auto layout = label_.create_pango_layout(text);
    Pango::FontDescription font = label_.get_style_context()->get_font();
    font.set_absolute_size(size * PANGO_SCALE);
    layout->set_font_description(font);
    layout->set_width((kWidth - 2 * kMargin) * PANGO_SCALE);
    layout->set_wrap(Pango::WRAP_WORD_CHAR);
    PangoAttrList* attributes = noHyphens();
    pango_layout_set_attributes(layout->gobj(), attributes);
    pango_attr_list_unref(attributes);
    int width = 0, height = 0;
    layout->get_pixel_size(width, height);
    return height <= kHeight - kMargin && layout->get_line_count() <= kMaxLines;
}

void GtkToastSurface::setText(const std::string& text) {
    int size = kFontSizes[std::size(kFontSizes) - 1];
    for (int candidate : kFontSizes)
        if (fits(text, candidate)) {
            size = candidate;
            break;
        }
    if (size != fontSize_) {
        fontSize_ = size;
        css_->load_from_data(labelCss(size));
    }
    label_.set_text(text);
}

void GtkToastSurface::show() {
    window_.set_position(Gtk::WIN_POS_CENTER);
    window_.show();
    window_.get_window()->raise();
}

void GtkToastSurface::hide() {
    window_.hide();
}

void GtkToastSurface::setLevel(int level) {
    // Both levels float above ordinary windows; the higher one also above docks.
    window_.set_keep_above(level > 0);
}

}  // namespace mivora

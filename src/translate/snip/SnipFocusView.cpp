#include "translate/snip/SnipFocusView.h"

#include <gdkmm/general.h>
#include <pango/pangocairo.h>

#include <algorithm>

#include "core/ui/ColorHex.h"
#include "translate/snip/SnipGeometry.h"

namespace mivora {

namespace {

void setColor(const Cairo::RefPtr<Cairo::Context>& cr, const char* hexText, double alpha = 1.0) {
    const auto c = hex::pz_colorWithHexString(hexText);
    cr->set_source_rgba(c.red, c.green, c.blue, alpha);
}

// One line of white system text at (x, y), its top left; answers its height.
double text(const Cairo::RefPtr<Cairo::Context>& cr, const std::string& line, double x, double y) {
    PangoLayout* layout = pango_cairo_create_layout(cr->cobj());
    PangoFontDescription* font = pango_font_description_from_string("Sans");
    pango_font_description_set_absolute_size(font, SnipFocusView::kTextSize * PANGO_SCALE);
    pango_layout_set_font_description(layout, font);
    pango_font_description_free(font);
    pango_layout_set_text(layout, line.c_str(), -1);
    int width = 0, height = 0;
    pango_layout_get_pixel_size(layout, &width, &height);
    cr->set_source_rgb(1, 1, 1);
    cr->move_to(x, y);
    pango_cairo_show_layout(cr->cobj(), layout);
    g_object_unref(layout);
    return height;
}

}  // namespace

void SnipFocusView::setup() {
    locationTextField = "坐标: (0, 0)";
    sizeTextFiled = "尺寸: (0, 0)";
}

SnipFocusView::Size SnipFocusView::expectSize() {
    return {SnipGeometry::kFocusWidth, SnipGeometry::kFocusHeight};
}

void SnipFocusView::draw(const Cairo::RefPtr<Cairo::Context>& cr, double windowHeight) const {
    if (hidden) return;
    const auto f = SnipGeometry::windowToTopLeft(frame, windowHeight);
    const double side = SnipGeometry::kSampleView;
    cr->save();
    cr->translate(f.x, f.y);
    // A soft black shadow, 4 points wide, about 0.2 strong at the edge.
    for (int ring = 4; ring >= 1; --ring) {
        cr->rectangle(-ring, -ring, f.width + 2 * ring, f.height + 2 * ring);
        cr->set_source_rgba(0, 0, 0, 0.05);
        cr->fill();
    }
    cr->rectangle(0, 0, f.width, f.height);
    setColor(cr, kColor);
    cr->fill();

    // The sample, white where there is none, blown up without smoothing: one pixel of the
    // picture stays one sharp square.
    cr->rectangle(0, 0, side, side);
    cr->set_source_rgb(1, 1, 1);
    cr->fill();
    if (imageView && imageView->get_width() > 0 && imageView->get_height() > 0) {
        const double w = imageView->get_width(), h = imageView->get_height();
        const double scale = std::min(side / w, side / h);
        cr->save();
        cr->rectangle(0, 0, side, side);
        cr->clip();
        cr->translate((side - w * scale) / 2, (side - h * scale) / 2);
        cr->scale(scale, scale);
        Gdk::Cairo::set_source_pixbuf(cr, imageView, 0, 0);
        auto pattern = cr->get_source();
        cairo_pattern_set_filter(pattern->cobj(), CAIRO_FILTER_NEAREST);
        cr->paint();
        cr->restore();
    }
    // The cross-hair, 1 point thick through the sample's middle.
    setColor(cr, kColor);
    cr->rectangle(0, side / 2 - 0.5, side, 1);
    cr->rectangle(side / 2 - 0.5, 0, 1, side);
    cr->fill();

    const double lineHeight = text(cr, locationTextField, kTextLeft, side + kTextGap);
    text(cr, sizeTextFiled, kTextLeft, side + kTextGap + lineHeight);

    // The white border, inside the frame.
    cr->rectangle(0.5, 0.5, f.width - 1, f.height - 1);
    cr->set_source_rgb(1, 1, 1);
    cr->set_line_width(1);
    cr->stroke();
    cr->restore();
}

}  // namespace mivora

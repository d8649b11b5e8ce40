/*
 * Shows a plain translation: the lines joined by newlines in a read-only text view inside a
 * vertically scrolling area, with a copy strip below. refreshWithStrings sets the text, then picks
 * a layout width and measures the text with Pango at the text view's font. From that height it
 * sets the area's height request. Before the first layout the width comes from the hosting
 * window's width callback.
 */
#include "translate/view/NormalResultView.h"

#include <pangomm/layout.h>

#include <algorithm>

#include "translate/view/TranslateViewStyle.h"

namespace mivora {

double NormalResultView::layoutWidth(double textViewWidth, double windowWidth, double insetX) {
    // With an inset of 5, a 280-wide text view gives 280 - 20 = 260; at 10 or less it has not been
    // laid out yet.
    if (textViewWidth > 10) return textViewWidth - 4 * insetX;
    const double window = windowWidth > 0 ? windowWidth : kDefaultWindowWidth;
    // With no window width and an inset of 5: 304 - 24 - 10 = 270.
    return window - 24 - 2 * insetX;
}

double NormalResultView::areaHeight(double textHeight, double insetY) {
    // A 50-high text with an inset of 8 gives 50 + 16 + 10 = 76, raised to 84; past 500 the area
    // scrolls.
    return std::clamp(textHeight + 2 * insetY + 10, kMinArea, kMaxArea);
}

NormalResultView::NormalResultView() : Gtk::Box(Gtk::ORIENTATION_VERTICAL) {
    translateStyle::install();
    get_style_context()->add_class("mv-normal");
    appearance_ = translateStyle::followAppearance(*this);

    textView_.set_editable(false);
    textView_.set_cursor_visible(false);
    scrollView_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
    scrollView_.set_overlay_scrolling(true);
    scrollView_.set_shadow_type(Gtk::SHADOW_NONE);
    scrollView_.add(textView_);
    scrollView_.set_size_request(-1, static_cast<int>(kMinArea));
    pack_start(scrollView_, false, false);

    translateStyle::makeIconButton(textCopyButton_, "copy", 26, "复制");
    textCopyButton_.set_margin_start(12);
    // 36 - 26 - 6 = 4 above the 26-high button and 6 below it fill the 36-high strip.
    textCopyButton_.set_margin_top(kCopyStrip - 26 - 6);
    textCopyButton_.set_margin_bottom(6);
    copyStrip_.pack_start(textCopyButton_, false, false);
    pack_start(copyStrip_, false, false);
    textCopyButton_.signal_clicked().connect([this] {
        if (auto block = copyActionBlock) block(*this);
    });
    show_all();
}

NormalResultView::~NormalResultView() {
    appearance_.reset();
}

void NormalResultView::refreshWithStrings(const std::vector<std::string>& strings) {
    std::string text;
    for (size_t i = 0; i < strings.size(); ++i) {
        // One newline between lines and none after the last; an empty list gives empty text.
        if (i) text += '\n';
        text += strings[i];
    }
    textView_.setText(text);
    const double width =
        layoutWidth(textView_.get_allocated_width(), windowWidth ? windowWidth() : 0,
                    TextView::kInsetX);
    const double height = heightForString(text, width);
    scrollViewHeight_ = areaHeight(height, TextView::kInsetY);
    scrollView_.set_size_request(-1, static_cast<int>(scrollViewHeight_));
}

double NormalResultView::heightForString(const std::string& text, double width) {
    auto layout = textView_.create_pango_layout(text);
    Pango::FontDescription font = textView_.get_style_context()->get_font();
    layout->set_font_description(font);
    // At least 1 pixel wide, in Pango units; long words break between characters.
    layout->set_width(static_cast<int>(std::max(width, 1.0) * PANGO_SCALE));
    layout->set_wrap(Pango::WRAP_WORD_CHAR);
    layout->set_spacing(TextView::kLineGap * PANGO_SCALE);
    int w = 0, h = 0;
    layout->get_pixel_size(w, h);
    // Paragraph spacing below every line break of the text.
    const auto breaks = std::count(text.begin(), text.end(), '\n');
    return h + static_cast<double>(breaks) * TextView::kParagraphSpacing;
}

}  // namespace mivora

/*
 * Realises a WordResultLayout plan with GTK widgets inside a Gtk::Fixed. refreshWithResult drops
 * every widget and plans from scratch. place runs the planner with a measure callback that creates
 * each item's widget on first use and asks it for its preferred size, then moves and sizes the
 * widgets to the plan's frames. When the allocated width changes, the same widgets are placed
 * again at the new width on the next idle. Clicks on word and audio buttons go out through
 * selectWordBlock and playAudioBlock.
 */
#include "translate/view/WordResultView.h"

#include <glibmm/main.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <sigc++/adaptors/track_obj.h>

#include "core/ui/ImageButton.h"
#include "translate/view/TranslateViewStyle.h"

namespace mivora {

namespace {

// Used before the view has a width of its own: the view's width in a window of the usual width.
constexpr int kFallbackWidth = 280;

}  // namespace

WordResultView::WordResultView() : Gtk::Box(Gtk::ORIENTATION_VERTICAL) {
    translateStyle::install();
    get_style_context()->add_class("mv-word");
    appearance_ = translateStyle::followAppearance(*this);
    pack_start(fixed_, true, true);
    fixed_.show();
    // Wrapping rows depend on the width: place again once the width is known or changes.
    signal_size_allocate().connect([this](Gtk::Allocation& allocation) {
        const int width = allocation.get_width();
        // A repeat allocation at the width already placed does nothing. place is put off to idle
        // because it changes size requests during the allocation pass, and track_obj drops the
        // call if the view is destroyed first.
        if (width == placedWidth_ || !result_) return;
        Glib::signal_idle().connect_once(
            sigc::track_obj([this, width] { place(width); }, *this));
    });
}

WordResultView::~WordResultView() {
    // Drops the appearance observation while the widget is still whole, since its blocks hold a
    // raw pointer to this view.
    appearance_.reset();
}

std::unique_ptr<Gtk::Widget> WordResultView::makeWidget(const WordResultLayout::Item& item) {
    using K = WordResultLayout::Item::Kind;
    using C = WordResultLayout::Item::Colour;
    // Copied so the button lambdas keep the payload after the plan and its items are replaced.
    const std::string payload = item.payload;
    switch (item.kind) {
        case K::label:
        case K::wrapLabel: {
            auto label = std::make_unique<Gtk::Label>(item.text);
            // Only the part colour gets mv-part; every other colour styles a label as mv-body.
            label->get_style_context()->add_class(item.colour == C::part ? "mv-part" : "mv-body");
            label->set_xalign(0);
            label->set_yalign(0);
            label->set_selectable(false);
            if (item.kind == K::wrapLabel) {
                label->set_line_wrap(true);
                // WRAP_WORD_CHAR also breaks inside words too long for the line, so a label does
                // not outgrow its frame.
                label->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
            }
            return label;
        }
        case K::wordButton: {
            auto button = std::make_unique<Gtk::Button>(item.text);
            button->get_style_context()->add_class("mv-word-button");
            button->set_relief(Gtk::RELIEF_NONE);
            button->set_can_focus(false);
            button->signal_clicked().connect(sigc::track_obj(
                [this, payload] {
                    // The block is copied before the call, so the callback may replace
                    // selectWordBlock while it runs; an unset block ignores the click.
                    if (auto block = selectWordBlock) block(*this, payload);
                },
                *this));
            return button;
        }
        case K::audioButton: {
            auto button = std::make_unique<ImageButton>();
            translateStyle::makeIconButton(*button, "audio", WordResultLayout::kAudioSize,
                                           "播放音频");
            button->signal_clicked().connect(sigc::track_obj(
                [this, payload] {
                    if (auto block = playAudioBlock) block(*this, payload);
                },
                *this));
            return button;
        }
    }
    return nullptr;
}

void WordResultView::refreshWithResult(const TranslateResult& result) {
    result_ = result;
    for (auto& widget : widgets_) fixed_.remove(*widget);
    widgets_.clear();
    plan_ = {};
    // An unallocated widget reports a width of 1, so until the view is laid out the plan uses 280.
    const int width = get_allocated_width() > 1 ? get_allocated_width() : kFallbackWidth;
    place(width);
}

void WordResultView::place(int width) {
    if (!result_) return;
    placedWidth_ = width;
    size_t next = 0;
    plan_ = WordResultLayout::plan(
        *result_, width,
        [this, &next](const WordResultLayout::Item& item, double maxWidth) {
            // A widget is made only the first time its index is reached. Later places for the same
            // result reuse it, since the item list depends on the result and not on the width.
            if (next == widgets_.size()) {
                widgets_.push_back(makeWidget(item));
                fixed_.put(*widgets_.back(), 0, 0);
                widgets_.back()->show();
            }
            Gtk::Widget& widget = *widgets_[next++];
            int minimum = 0, natural = 0, minH = 0, natH = 0;
            widget.get_preferred_width(minimum, natural);
            double w = natural;
            if (item.kind == WordResultLayout::Item::Kind::wrapLabel) {
                // A wrap label is as wide as its text or the room, whichever is less, and at least
                // 1: natural 400 with room 180 gives 180.
                w = std::min<double>(natural, std::max(maxWidth, 1.0));
                // Clears the width forced by the previous place, so the height is measured for w
                // alone.
                widget.set_size_request(-1, -1);
            }
            widget.get_preferred_height_for_width(static_cast<int>(w), minH, natH);
            return WordResultLayout::Size{w, static_cast<double>(natH)};
        });
    for (size_t i = 0; i < plan_.items.size(); ++i) {
        const auto& frame = plan_.items[i].frame;
        auto& widget = *widgets_[i];
        if (plan_.items[i].kind == WordResultLayout::Item::Kind::wrapLabel)
            widget.set_size_request(static_cast<int>(frame.width), -1);
        fixed_.move(widget, static_cast<int>(frame.x), static_cast<int>(frame.y));
    }
    // The fixed asks for the plan's height (0 with no rows), so the box grows and shrinks with its
    // content.
    fixed_.set_size_request(-1, static_cast<int>(plan_.height));
}

}  // namespace mivora

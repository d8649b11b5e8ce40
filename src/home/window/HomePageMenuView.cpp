/*
 * Shows the tab strip. createTabButtons measures each title, lets HomeTabLayout place the buttons,
 * and puts them at fixed positions in a Gtk::Fixed inside a scrolled window that only the code
 * scrolls. The view owns the buttons in tabs_ and keeps the selected one in currBtn_. Selection is
 * a CSS class whose colour applyTheme takes from the profile. A click goes through buttonAction,
 * which moves the class, animates the scroll with a frame-clock tick callback, then tells the
 * delegate. removeTabButtons must empty the strip before a new set can be built.
 */
#include "home/window/HomePageMenuView.h"

#include <fmt/format.h>
#include <gtk/gtk.h>
#include <gdkmm/frameclock.h>
#include <gtkmm/adjustment.h>
#include <pangomm/layout.h>

#include <algorithm>
#include <cmath>

#include "core/ui/ColorHex.h"
#include "home/window/HomeFirstBtn.h"
#include "home/window/HomeTabLayout.h"

namespace mivora {

namespace {

constexpr const char* kTabClass = "mivora-tab";
constexpr const char* kSelectedClass = "selected";
constexpr int kStripHeight = 40;

std::string cssColor(const Color& c) {
    // Each channel is clamped to 0..1 and scaled to 0..255, e.g. 0.5 becomes lround(127.5) = 128;
    // alpha keeps three decimals.
    auto byte = [](double v) { return static_cast<int>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
    return fmt::format("rgba({},{},{},{:.3f})", byte(c.red), byte(c.green), byte(c.blue),
                       std::clamp(c.alpha, 0.0, 1.0));
}

}  // namespace

HomePageMenuView::HomePageMenuView(Look look) : look_(std::move(look)) {
    // Scrolled by the buttons only: no scrollbar either way.
    scrollView_.set_policy(Gtk::POLICY_EXTERNAL, Gtk::POLICY_NEVER);
    scrollView_.set_overlay_scrolling(true);
    scrollView_.set_shadow_type(Gtk::SHADOW_NONE);
    scrollView_.set_hexpand(true);
    contentView_.set_size_request(static_cast<int>(HomeTabLayout::kTrailing), kStripHeight);
    scrollView_.add(contentView_);
    contentView_.show();
    css_ = Gtk::CssProvider::create();
    applyTheme();
}

HomePageMenuView::~HomePageMenuView() {
    // The tick callback captures this, so it has to be removed before the view is gone.
    if (tick_) scrollView_.remove_tick_callback(tick_);
    removeTabButtons();
}

double HomePageMenuView::titleWidth(Gtk::Widget& widget, const std::string& title) {
    auto layout = widget.create_pango_layout(title);
    Pango::FontDescription font = widget.get_style_context()->get_font();
    // The style's font with its size forced to 15 pixels, the size the tab CSS sets, so measured
    // widths match the drawn labels.
    font.set_absolute_size(HomeTabLayout::kFontSize * PANGO_SCALE);
    layout->set_font_description(font);
    int width = 0, height = 0;
    layout->get_pixel_size(width, height);
    return width;
}

void HomePageMenuView::applyTheme() {
    const std::string name = look_.themeColorName ? look_.themeColorName() : "";
    const std::string theme = cssColor(hex::colorWithHexString("#" + name));
    // Only the tab buttons' class is styled: unselected tabs get the fixed light colour, and the
    // selected class switches to the theme colour with white text.
    css_->load_from_data(fmt::format(
        "button.{0} {{ background-image: none; background-color: {1}; color: #000000;"
        " border: none; border-radius: {2}px; box-shadow: none; padding: 0; min-height: 0;"
        " font-size: {3}px; text-shadow: none; }}"
        " button.{0} label {{ color: inherit; }}"
        " button.{0}.{4} {{ background-color: {5}; color: #ffffff; }}",
        kTabClass, HomeTabLayout::kUnselectedColor, HomeTabLayout::kRadius,
        HomeTabLayout::kFontSize, kSelectedClass, theme));
}

void HomePageMenuView::createTabButtons(const std::vector<HomeTab>& tabs,
                                        std::optional<size_t> selected) {
    // A call while buttons exist does nothing, which is why callers remove the old set first; the
    // theme is reloaded so a changed profile colour shows.
    if (!tabs_.empty()) return;
    applyTheme();
    std::vector<HomeTabLayout::Row> rows;
    for (const HomeTab& tab : tabs)
        rows.push_back({tab.hidden, tab.device, titleWidth(scrollView_, tab.title)});
    const HomeTabLayout::Strip strip = HomeTabLayout::layout(rows);
    // Buttons sit 5 pixels from the top: 40 minus the 5-pixel bottom inset minus the 30-pixel
    // height.
    const int y = kStripHeight - static_cast<int>(HomeTabLayout::kBottomInset + HomeTabLayout::kButtonHeight);
    for (const auto& b : strip.buttons) {
        const HomeTab& tab = tabs[b.index];
        std::unique_ptr<Gtk::Button> button;
        if (tab.device) {
            button = std::make_unique<HomeFirstBtn>(
                tab.title, look_.tabImage ? look_.tabImage() : "", *look_.session, *look_.center,
                *look_.dispatch, look_.images);
        } else {
            button = std::make_unique<Gtk::Button>(tab.title);
        }
        button->set_relief(Gtk::RELIEF_NONE);
        button->set_can_focus(false);
        button->set_size_request(static_cast<int>(std::lround(b.width)),
                                 static_cast<int>(HomeTabLayout::kButtonHeight));
        auto style = button->get_style_context();
        style->add_class(kTabClass);
        style->add_provider(css_, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        // A provider added to a style context reaches only that widget, so the label inside a
        // plain button needs it too for its colour.
        if (auto* label = dynamic_cast<Gtk::Label*>(button->get_child()))
            label->get_style_context()->add_provider(css_, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        Gtk::Button* raw = button.get();
        button->signal_clicked().connect([this, raw] { buttonAction(raw); });
        contentView_.put(*button, static_cast<int>(std::lround(b.x)), y);
        button->show();
        tabs_.push_back(Tab{b.tag, std::move(button)});
        // selected is a row index with hidden rows counted, so selecting a hidden row marks
        // nothing and currBtn_ stays null.
        if (selected && b.index == *selected) {
            setSelected(raw, true);
            currBtn_ = raw;
        }
    }
    stripWidth_ = strip.width;
    contentView_.set_size_request(static_cast<int>(std::lround(strip.width)), kStripHeight);
}

void HomePageMenuView::removeTabButtons() {
    for (Tab& tab : tabs_) contentView_.remove(*tab.button);
    tabs_.clear();
    // The buttons are gone: nothing is selected until the next set is built.
    currBtn_ = nullptr;
}

void HomePageMenuView::setSelected(Gtk::Button* button, bool selected) {
    if (!button) return;
    auto style = button->get_style_context();
    if (selected)
        style->add_class(kSelectedClass);
    else
        style->remove_class(kSelectedClass);
}

bool HomePageMenuView::isSelected(const Gtk::Button* button) const {
    return button && const_cast<Gtk::Button*>(button)->get_style_context()->has_class(kSelectedClass);
}

void HomePageMenuView::buttonAction(Gtk::Button* button) {
    // Clicking the button already selected does nothing, not even a delegate call.
    if (!button || button == currBtn_) return;
    const int64_t tag = tagOf(button);
    setSelected(button, true);
    setSelected(currBtn_, false);
    // The first selection only marks the button. Later ones step from target_, where any running
    // animation is heading, so quick clicks add up: from target 0, tag 243 clicked after 241 on a
    // 600 strip in a 400 clip gives 120, within 0..200.
    if (currBtn_) {
        auto adjustment = scrollView_.get_hadjustment();
        scrollTo(HomeTabLayout::scrollOrigin(target_, tag, tagOf(currBtn_), stripWidth_,
                                             adjustment->get_page_size()));
    }
    currBtn_ = button;
    if (delegate) delegate->topTabAction(tag);
}

void HomePageMenuView::scrollTo(double origin) {
    auto adjustment = scrollView_.get_hadjustment();
    target_ = origin;
    from_ = adjustment->get_value();
    // A new target restarts the animation from where the strip stands; a running callback picks up
    // the new values, so only one is ever installed.
    startTime_ = -1;
    if (tick_) return;
    tick_ = scrollView_.add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>& clock) {
        const int64_t now = clock->get_frame_time();
        if (startTime_ < 0) startTime_ = now;
        // Frame times are in microseconds, so 0.2 s is 200000; the ease-out curve has covered 0.75
        // of the way at half time.
        const double t = std::min(1.0, (now - startTime_) / (kAnimationSeconds * 1e6));
        const double eased = 1 - (1 - t) * (1 - t);
        scrollView_.get_hadjustment()->set_value(from_ + (target_ - from_) * eased);
        if (t < 1) return true;
        // Returning false removes the callback, so the id is cleared for the next scrollTo.
        tick_ = 0;
        return false;
    });
}

void HomePageMenuView::refreshSelectButton(const std::vector<HomeTab>& tabs) {
    // Only hidden is filled in, which is all openAppTarget reads; the chosen row's tag is clicked
    // through buttonAction.
    std::vector<DeviceConfigModel> rows(tabs.size());
    for (size_t i = 0; i < tabs.size(); ++i) rows[i].hidden = tabs[i].hidden ? 1 : 0;
    if (auto target = HomeTabLayout::openAppTarget(rows))
        if (Gtk::Button* button = buttonWithTag(tabs[*target].tag)) buttonAction(button);
}

Gtk::Button* HomePageMenuView::buttonWithTag(int64_t tag) const {
    for (const Tab& tab : tabs_)
        if (tab.tag == tag) return tab.button.get();
    return nullptr;
}

std::vector<Gtk::Button*> HomePageMenuView::buttons() const {
    std::vector<Gtk::Button*> out;
    for (const Tab& tab : tabs_) out.push_back(tab.button.get());
    return out;
}

int64_t HomePageMenuView::tagOf(const Gtk::Button* button) const {
    for (const Tab& tab : tabs_)
        if (tab.button.get() == button) return tab.tag;
    return 0;
}

}  // namespace mivora

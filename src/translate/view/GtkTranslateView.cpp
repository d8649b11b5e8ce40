/*
 * Builds the translate view's widget tree and forwards the controller's calls to its parts. load
 * keeps the actions and packs the top bar, query box, language row and result area into one
 * vertical box. It then connects each widget's callback to the matching action, shows everything
 * and sets the starting toggle states. filling_ is true during load, setPinState and setFoldState,
 * so toggles set by code update their looks without reporting to the actions. Before load the root
 * box is empty.
 */
#include "translate/view/GtkTranslateView.h"

#include <gtkmm/image.h>

#include "translate/view/TranslateViewLayout.h"
#include "translate/view/TranslateViewStyle.h"

namespace mivora {

namespace L = TranslateViewLayout;

namespace {

// Truncates toward zero: 6.7 gives 6.
int px(double value) {
    return static_cast<int>(value);
}

}  // namespace

GtkTranslateView::GtkTranslateView(std::function<double()> windowWidth) {
    translateStyle::install();
    root_.get_style_context()->add_class("mv-translate");
    appearance_ = translateStyle::followAppearance(root_);
    // Used by the plain result's first refresh, before the text view has a width.
    resultView_.normalResultView().windowWidth = std::move(windowWidth);
}

GtkTranslateView::~GtkTranslateView() {
    // The appearance observation ends in the destructor body, before any member widget is
    // destroyed.
    appearance_.reset();
}

// The toggles take no keyboard focus, so a click leaves focus in the query box; the image shows
// although there is no label, and ALIGN_START keeps them from stretching to the row's height.
void GtkTranslateView::styleToggle(Gtk::ToggleButton& button, int size) {
    button.get_style_context()->add_class("mv-icon");
    button.set_relief(Gtk::RELIEF_NONE);
    button.set_can_focus(false);
    button.set_focus_on_click(false);
    button.set_size_request(size, size);
    button.set_always_show_image(true);
    button.set_valign(Gtk::ALIGN_START);
}

void GtkTranslateView::showToggleImage(Gtk::ToggleButton& button, const char* off, const char* on,
                                       int size) {
    // Picks the image from the current state; the button owns the managed image, which replaces
    // the one before it.
    auto* picture =
        Gtk::manage(new Gtk::Image(translateStyle::image(button.get_active() ? on : off, size)));
    button.set_image(*picture);
}

// Widgets are packed here, not in the constructor, so the tree exists only after this call.
void GtkTranslateView::load(Actions actions, bool pinned, bool folded) {
    actions_ = std::move(actions);
    filling_ = true;

    // Top buttons: pin at (6, 6), 32 square; fold 9 from the top and the right, 26 square; link
    // 8 left of the fold button. The bar ends 2 below the pin button.
    styleToggle(pinButton_, px(L::kPinSize));
    pinButton_.set_margin_start(px(L::kPinInset));
    pinButton_.set_margin_top(px(L::kPinInset));
    pinButton_.set_margin_bottom(px(L::kBelowPin));
    styleToggle(foldButton_, px(L::kFoldSize));
    foldButton_.set_margin_top(px(L::kFoldTop));
    foldButton_.set_margin_end(px(L::kFoldRight));
    styleToggle(linkButton_, px(L::kFoldSize));
    linkButton_.set_margin_top(px(L::kFoldTop));
    linkButton_.set_margin_end(px(L::kLinkGap));
    linkButton_.set_tooltip_text("跳转网页");
    auto* linkImage = Gtk::manage(new Gtk::Image(translateStyle::image("link", px(L::kFoldSize))));
    linkButton_.set_image(*linkImage);
    topBar_.pack_start(pinButton_, false, false);
    topBar_.pack_end(foldButton_, false, false);
    // Packed from the end after the fold button, so the link button sits to its left.
    topBar_.pack_end(linkButton_, false, false);
    root_.pack_start(topBar_, false, false);

    pinButton_.signal_toggled().connect([this] {
        const bool on = pinButton_.get_active();
        // The image and tool tip follow every change; only changes made by the user reach the pin
        // action.
        showToggleImage(pinButton_, "pin_normal", "pin_selected", px(L::kPinSize));
        pinButton_.set_tooltip_text(on ? "取消钉住" : "钉住");
        if (!filling_ && actions_.pin) actions_.pin(on);
    });
    foldButton_.signal_toggled().connect([this] {
        const bool on = foldButton_.get_active();
        showToggleImage(foldButton_, "fold_up", "fold_down", px(L::kFoldSize));
        foldButton_.set_tooltip_text(on ? "展开" : "折叠");
        if (!filling_ && actions_.fold) actions_.fold(on);
    });
    // The link is a toggle only in its look: it springs back after each press.
    linkButton_.signal_toggled().connect([this] {
        if (!linkButton_.get_active()) return;
        // This re-enters the handler with the button inactive, which returns at once, so each
        // press runs the link action exactly once.
        linkButton_.set_active(false);
        if (actions_.link) actions_.link();
    });

    // Query box: 12 from the sides, at least 120 high.
    queryView_.set_margin_start(px(L::kSideInset));
    queryView_.set_margin_end(px(L::kSideInset));
    queryView_.set_size_request(-1, px(L::kMinQueryHeight));
    queryView_.copyActionBlock = [this](QueryView&) {
        if (actions_.queryCopy) actions_.queryCopy();
    };
    queryView_.enterActionBlock = [this](QueryView&) {
        if (actions_.queryEnter) actions_.queryEnter();
    };
    root_.pack_start(queryView_, false, false);

    // Language row: 12 below the query box, 100 x 25 pop-ups, the target 20 after the (always
    // hidden) 40-wide swap button, which keeps its place.
    languageRow_.set_margin_top(px(L::kPopUpTop));
    languageRow_.set_margin_start(px(L::kSideInset));
    languageRow_.set_margin_end(px(L::kSideInset));
    for (PopUpButton* button : {&fromLanguageButton_, &toLanguageButton_}) {
        button->set_size_request(px(L::kPopUpWidth), px(L::kPopUpHeight));
        button->set_valign(Gtk::ALIGN_CENTER);
    }
    translateStyle::makeIconButton(transformButton_, "transform", px(L::kSwapSize), "");
    transformButton_.set_margin_start(px(L::kSwapGap));
    transformButton_.set_no_show_all(true);
    // The target keeps the place it would have beside a shown swap button: with a 20 gap and a 40
    // width the margin is 20 + 40 + 20 = 80.
    toLanguageButton_.set_margin_start(px(L::kSwapGap + L::kSwapSize + L::kSwapGap));
    languageRow_.pack_start(fromLanguageButton_, false, false);
    languageRow_.pack_start(transformButton_, false, false);
    languageRow_.pack_start(toLanguageButton_, false, false);
    root_.pack_start(languageRow_, false, false);
    fromLanguageButton_.menuItemSeletedBlock = [this](int64_t index, const std::string& title) {
        if (actions_.fromChosen) actions_.fromChosen(index, title);
    };
    toLanguageButton_.menuItemSeletedBlock = [this](int64_t index, const std::string& title) {
        if (actions_.toChosen) actions_.toChosen(index, title);
    };

    // Result area: 12 from the sides and the bottom, at least 120 high.
    resultView_.set_margin_start(px(L::kSideInset));
    resultView_.set_margin_end(px(L::kSideInset));
    resultView_.set_margin_bottom(px(L::kBottomInset));
    resultView_.set_size_request(-1, px(L::kMinResultHeight));
    resultView_.normalResultView().copyActionBlock = [this](NormalResultView&) {
        if (actions_.resultCopy) actions_.resultCopy();
    };
    resultView_.wordResultView().playAudioBlock = [this](WordResultView&, const std::string& url) {
        if (actions_.playAudio) actions_.playAudio(url);
    };
    resultView_.wordResultView().selectWordBlock = [this](WordResultView&,
                                                          const std::string& word) {
        if (actions_.selectWord) actions_.selectWord(word);
    };
    // Only the result area expands, taking the height the fixed rows leave.
    root_.pack_start(resultView_, true, true);

    // Appeared and disappeared follow the root being mapped and unmapped on screen.
    root_.signal_map().connect([this] {
        if (actions_.appeared) actions_.appeared();
    });
    root_.signal_unmap().connect([this] {
        if (actions_.disappeared) actions_.disappeared();
    });

    root_.show_all();
    transformButton_.hide();
    // filling_ is still true, so any toggled handler this fires does not report the starting
    // state.
    pinButton_.set_active(pinned);
    foldButton_.set_active(folded);
    // The toggled handlers set the images and tool tips only on a change.
    showToggleImage(pinButton_, "pin_normal", "pin_selected", px(L::kPinSize));
    pinButton_.set_tooltip_text(pinned ? "取消钉住" : "钉住");
    showToggleImage(foldButton_, "fold_up", "fold_down", px(L::kFoldSize));
    foldButton_.set_tooltip_text(folded ? "展开" : "折叠");
    // From here on, toggles report to the actions.
    filling_ = false;
}

void GtkTranslateView::setPinState(bool on) {
    // The toggled handler still updates the image and tool tip, but sends no pin action.
    filling_ = true;
    pinButton_.set_active(on);
    filling_ = false;
}

void GtkTranslateView::setFoldState(bool on) {
    filling_ = true;
    foldButton_.set_active(on);
    filling_ = false;
}

void GtkTranslateView::setFolded(bool folded) {
    // Folding hides the query box and language row, leaving the result area under the top bar.
    queryView_.set_visible(!folded);
    languageRow_.set_visible(!folded);
    // The swap button stays hidden whatever the fold state.
    transformButton_.hide();
    // Folded, the result area sits right under the top bar; unfolded it keeps its gap below the
    // language row.
    resultView_.set_margin_top(folded ? 0 : px(L::kResultTop));
}

std::string GtkTranslateView::queryText() const {
    // textView() is non-const, hence the cast; reading the text changes nothing.
    return const_cast<QueryView&>(queryView_).textView().text();
}

void GtkTranslateView::setQueryText(const std::string& text) {
    queryView_.textView().setText(text);
}

double GtkTranslateView::queryHeight() const {
    // The height last allocated by layout, not the one requested.
    return queryView_.get_allocated_height();
}

void GtkTranslateView::setQueryMinHeight(double height) {
    // Only the height is requested; the width stays free, and fractions are dropped.
    queryView_.set_size_request(-1, px(height));
}

void GtkTranslateView::focusQuery() {
    queryView_.textView().grab_focus();
}

void GtkTranslateView::setFromTitles(const std::vector<std::string>& titles) {
    fromLanguageButton_.updateMenuWithTitleArray(titles);
}

void GtkTranslateView::selectFrom(int64_t index) {
    fromLanguageButton_.updateWithIndex(index);
}

void GtkTranslateView::setToTitles(const std::vector<std::string>& titles) {
    toLanguageButton_.updateMenuWithTitleArray(titles);
}

void GtkTranslateView::selectTo(int64_t index) {
    toLanguageButton_.updateWithIndex(index);
}

void GtkTranslateView::setToTitle(const std::string& title) {
    // Changes the shown title only; the menu's titles stay as they are.
    toLanguageButton_.setTitle(title);
}

void GtkTranslateView::showState(const std::string& state, const std::string& actionTitle,
                                 std::function<void()> action) {
    resultView_.refreshWithStateString(state, actionTitle, std::move(action));
}

void GtkTranslateView::showResult(const TranslateResult& result) {
    resultView_.refreshWithResult(result);
}

std::string GtkTranslateView::resultText() const {
    // Always the plain result's text, whichever result is shown.
    return const_cast<ResultView&>(resultView_).normalResultView().textView().text();
}

}  // namespace mivora

/*
 * Fills the area under the query box with either a state message or a result. A state detaches
 * both result views and shows the label, with a link-style button when an action title is given. A
 * result hides the state box and packs one of two reused result views. attached_ records which
 * view is packed, and detachResultViews runs before every attach, so at most one result view is a
 * child at a time. The button's closure is kept in actionBlock_, replaced or cleared on each state
 * refresh.
 */
#include "translate/view/ResultView.h"

#include <glibmm/markup.h>

#include "core/Log.h"
#include "translate/view/TranslateViewStyle.h"

namespace mivora {

namespace {

constexpr int kInset = 12;

}  // namespace

ResultView::ResultView() : Gtk::Box(Gtk::ORIENTATION_VERTICAL) {
    translateStyle::install();
    get_style_context()->add_class("mv-result");
    appearance_ = translateStyle::followAppearance(*this);

    stateTextField_.get_style_context()->add_class("mv-state");
    stateTextField_.set_line_wrap(true);
    stateTextField_.set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
    stateTextField_.set_xalign(0);
    stateTextField_.set_yalign(0);
    stateTextField_.set_halign(Gtk::ALIGN_START);
    stateTextField_.set_margin_top(kInset);
    stateTextField_.set_margin_start(kInset);
    stateTextField_.set_margin_end(kInset);
    stateTextField_.set_selectable(false);
    stateBox_.pack_start(stateTextField_, false, false);

    actionButton_.get_style_context()->add_class("mv-action");
    actionButton_.set_relief(Gtk::RELIEF_NONE);
    actionButton_.set_can_focus(false);
    actionButton_.set_halign(Gtk::ALIGN_START);
    actionButton_.set_margin_top(5);
    actionButton_.set_margin_start(kInset - 2);
    actionButton_.add(actionLabel_);
    // no_show_all keeps the show_all below from revealing the button; it appears only when a state
    // brings an action title.
    actionButton_.set_no_show_all(true);
    actionLabel_.show();
    actionButton_.signal_clicked().connect([this] {
        HXLog("点击 action");
        // The block is copied before the call, so an action that replaces actionBlock_ while it
        // runs does not destroy the running closure.
        if (auto block = actionBlock_) block();
    });
    stateBox_.pack_start(actionButton_, false, false);
    stateBox_.set_margin_bottom(kInset);
    pack_start(stateBox_, true, true);
    stateBox_.show_all();
    actionButton_.hide();
}

ResultView::~ResultView() {
    appearance_.reset();
    // Detaching here takes the result views out of this box while both are still alive.
    detachResultViews();
}

void ResultView::detachResultViews() {
    for (Gtk::Widget* view : {static_cast<Gtk::Widget*>(&normalResultView_),
                              static_cast<Gtk::Widget*>(&wordResultView_)}) {
        // A view is removed only when this box is its parent, so detaching a view that was never
        // packed just hides it.
        if (view->get_parent() == this) remove(*view);
        view->hide();
    }
    attached_ = nullptr;
}

void ResultView::attach(Gtk::Widget& view) {
    detachResultViews();
    pack_start(view, true, true);
    view.show();
    attached_ = &view;
}

void ResultView::refreshWithResult(const TranslateResult& result) {
    stateTextField_.set_text("");
    // The state box is hidden before either result view is attached, so a result never shares the
    // area with an old message.
    stateTextField_.hide();
    stateBox_.hide();
    actionLabel_.set_markup("");
    actionButton_.hide();
    // Only the presence of a word result decides the view; normalResults is not consulted on that
    // path.
    if (result.wordResult) {
        attach(wordResultView_);
        wordResultView_.refreshWithResult(result);
    } else {
        // Refilled while detached, so a first refresh sizes from the hosting window's width.
        detachResultViews();
        normalResultView_.refreshWithStrings(result.normalResults);
        attach(normalResultView_);
    }
}

void ResultView::refreshWithStateString(const std::string& state, const std::string& actionTitle,
                                        std::function<void()> action) {
    // With both result views detached, the state box is alone in the area and attachedResultView
    // reports null.
    detachResultViews();
    stateBox_.show();
    stateTextField_.show();
    stateTextField_.set_text(state);
    if (!actionTitle.empty()) {
        actionLabel_.set_text(actionTitle);
        actionButton_.show();
        actionBlock_ = std::move(action);
        // The flag follows the button's visibility and is only reported through
        // actionButtonBottomInstalled.
        actionButtonBottomInstalled_ = true;
    } else {
        actionButton_.hide();
        actionBlock_ = nullptr;
        actionButtonBottomInstalled_ = false;
    }
}

}  // namespace mivora

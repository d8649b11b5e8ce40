/*
 * Builds the query box as a vertical box: a scroll view around the text view, then a horizontal
 * strip holding the copy button, whose clicks go to copyActionBlock. Key presses on the text view
 * are caught before its own handler and sorted by commandForKey. keyPressed lets the input method
 * take a composing Return first, passes Shift+Return through as a line break, and runs
 * enterActionBlock on a plain Return.
 */
#include "translate/view/QueryView.h"

#include <gdk/gdkkeysyms.h>

#include "translate/view/TranslateViewStyle.h"

namespace mivora {

QueryView::KeyCommand QueryView::commandForKey(guint keyval, guint modifiers) {
    // All three Return keysyms count as Return; every other key is left to the text view whatever
    // modifiers are held.
    if (keyval != GDK_KEY_Return && keyval != GDK_KEY_KP_Enter && keyval != GDK_KEY_ISO_Enter)
        return KeyCommand::other;
    return (modifiers & GDK_SHIFT_MASK) ? KeyCommand::lineBreak : KeyCommand::enter;
}

QueryView::QueryView() : Gtk::Box(Gtk::ORIENTATION_VERTICAL) {
    translateStyle::install();
    get_style_context()->add_class("mv-query");
    appearance_ = translateStyle::followAppearance(*this);

    scrollView_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
    scrollView_.set_overlay_scrolling(true);
    scrollView_.set_shadow_type(Gtk::SHADOW_NONE);
    scrollView_.add(textView_);
    pack_start(scrollView_, true, true);

    translateStyle::makeIconButton(textCopyButton_, "copy", kCopySize, "复制");
    textCopyButton_.set_margin_start(12);
    // 36 - 26 - 6 = 4 above the button and 6 below it, so the 26-high button fills the 36-high
    // strip exactly.
    textCopyButton_.set_margin_top(kCopyStrip - kCopySize - 6);
    textCopyButton_.set_margin_bottom(6);
    copyStrip_.pack_start(textCopyButton_, false, false);
    pack_start(copyStrip_, false, false);
    textCopyButton_.signal_clicked().connect([this] {
        if (auto block = copyActionBlock) block(*this);
    });

    // The false connects the handler before the default one, so a plain Return can be consumed
    // before the text view inserts a newline.
    textView_.signal_key_press_event().connect([this](GdkEventKey* e) { return keyPressed(e); },
                                               false);
    show_all();
}

QueryView::~QueryView() {
    appearance_.reset();
}

bool QueryView::keyPressed(GdkEventKey* event) {
    const KeyCommand command = commandForKey(event->keyval, event->state);
    if (command == KeyCommand::other) return false;
    // Composing text (pinyin and the like): the Return belongs to the input method.
    if (textView_.im_context_filter_keypress(event)) return true;
    // Returning false lets the text view's default handler insert the newline.
    if (command == KeyCommand::lineBreak) return false;
    if (auto block = enterActionBlock) block(*this);
    return true;
}

}  // namespace mivora

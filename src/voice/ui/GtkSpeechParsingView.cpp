/*
 * Builds the speech panel as one undecorated, always-on-top GTK window that holds one of two
 * prebuilt layouts: the plain text box or the translation panel. setLayout only swaps which box
 * sits in content_. Buttons look up their callbacks in actions_ at click time, so load may replace
 * them at any point. Texts are reached through views_ by the Text enum. Combo boxes change under
 * filling_, so only the user's choices reach the language actions. The window refuses focus until
 * the user clicks into the source text. A left press elsewhere on the window moves it, or resizes
 * it from the translation layout's corner.
 */
#include "voice/ui/GtkSpeechParsingView.h"

#include <gtkmm/cssprovider.h>

#include "core/ValidUtf8.h"
#include "core/language/PWLLocalizedString.h"

namespace mivora {

namespace {

// Side in pixels of the bottom-right square of the translation layout where a left press resizes
// instead of moving.
constexpr int kResizeCorner = 14;

// Rules are keyed to the speech- names and classes set in this file, because the provider applies
// to the whole screen.
const char* kStyle = R"css(
#speech-panel { background-color: transparent; }
#speech-panel scrolledwindow, #speech-panel viewport { background-color: transparent; }
#speech-panel textview, #speech-panel textview text { background-color: transparent; }
#speech-textBgview { background-color: #292929; border-radius: 10px; }
#speech-textView text { color: #ffffff; caret-color: #0a84ff; font-size: 15px; }
#speech-mainBgView { background-color: #272728; border-radius: 10px; }
#speech-titleBar { background-color: #ff9500; border-radius: 10px 10px 0 0; }
#speech-titleBar label { color: #ffffff; font-weight: bold; }
#speech-titleBar button { color: #ffffff; min-height: 0; padding: 2px 8px; }
#speech-lineBgView { background-color: #3d3d40; border-radius: 10px; }
#speech-lineView { background-color: #7f7f87; min-height: 1px; }
#speech-fromLangBgview, #speech-toLangBgview { background-color: #ffffff; border-radius: 17px; }
#speech-fromLangBgview combobox button, #speech-toLangBgview combobox button {
    background: transparent; border: none; box-shadow: none; color: #333333; }
#speech-arrow { color: #ffffff; }
#speech-recoBgview { background-color: #3d3d40; border-radius: 10px; }
#speech-recoTextView text, #speech-transTextView text { color: #ffffff; caret-color: #ffffff;
    font-size: 16px; }
#speech-reTitleTF { color: #9d9da5; }
#speech-orTextView text { color: #333333; caret-color: #0a84ff; }
#speech-reTextView text { color: #333333; }
#speech-customsBgView { background-color: #ffffff; }
#speech-panel button.speech-tool { color: #ffffff; background: #4a4a4e; border: none;
    box-shadow: none; padding: 2px 12px; min-height: 0; border-radius: 12px; }
#speech-transBtn { color: #ffffff; background: #ff9500; border: none; box-shadow: none;
    border-radius: 14px; padding: 2px 14px; }
#speech-sendBtn { background: #ff9500; border-radius: 12px; }
.speech-error { color: #ff6b5e; }
)css";

// The static flag installs the provider once per process, so a second panel does not add the same
// rules again.
void installStyle() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    auto css = Gtk::CssProvider::create();
    css->load_from_data(kStyle);
    Gtk::StyleContext::add_provider_for_screen(Gdk::Screen::get_default(), css,
                                               GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

std::string localized(const char* key) {
    return PWLLocalizedString::pwlAppLocalizedString(key);
}

// All text areas share wrapping and margins, and the cursor shows only where editing is allowed.
// The "end" mark, with right gravity, is the one scrollToEnd moves. Horizontal scrolling is off
// since lines wrap.
void textArea(Gtk::ScrolledWindow& scroll, Gtk::TextView& view, const char* name, bool editable) {
    view.set_name(name);
    view.set_editable(editable);
    view.set_cursor_visible(editable);
    view.set_wrap_mode(Gtk::WRAP_WORD_CHAR);
    view.set_left_margin(10);
    view.set_right_margin(10);
    view.set_top_margin(8);
    view.set_bottom_margin(8);
    view.get_buffer()->create_mark("end", view.get_buffer()->end(), false);
    scroll.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
    scroll.set_shadow_type(Gtk::SHADOW_NONE);
    scroll.add(view);
}

// no_show_all keeps the label hidden through the show_all calls on its parents.
// setTranslationError alone shows it.
void styleErrorLabel(Gtk::Label& label) {
    label.get_style_context()->add_class("speech-error");
    label.set_line_wrap(true);
    label.set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
    label.set_xalign(0);
    label.set_margin_start(10);
    label.set_margin_end(10);
    label.set_margin_bottom(6);
    label.set_no_show_all(true);
}

}  // namespace

// The draw handler clears the window to transparent, so with an RGBA visual only the boxes'
// rounded CSS backgrounds appear. Button presses that reach the window go to pressed, connected
// ahead of the default handler.
GtkSpeechParsingView::GtkSpeechParsingView() {
    installStyle();
    window_.set_name("speech-panel");
    window_.set_decorated(false);
    window_.set_resizable(true);
    window_.set_skip_taskbar_hint(true);
    window_.set_skip_pager_hint(true);
    window_.set_keep_above(true);
    window_.set_type_hint(Gdk::WINDOW_TYPE_HINT_UTILITY);
    window_.set_accept_focus(false);
    window_.set_focus_on_map(false);
    window_.set_title("");
    window_.set_default_size(278, 120);
    window_.set_app_paintable(true);
    // See-through corners where a compositor can show them.
    if (auto visual = window_.get_screen()->get_rgba_visual()) {
        gtk_widget_set_visual(GTK_WIDGET(window_.gobj()), visual->gobj());
    }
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
    window_.add_events(Gdk::BUTTON_PRESS_MASK);
    window_.signal_button_press_event().connect([this](GdkEventButton* e) { return pressed(e); },
                                                false);
    window_.add(content_);

    // views_ lets text, setText and scrollToEnd work by enum. Its at() throws for a Text not
    // listed here.
    views_ = {{Text::textView, &textView_},
              {Text::recoTextView, &recoTextView_},
              {Text::transTextView, &transTextView_},
              {Text::orTextView, &orTextView_},
              {Text::reTextView, &reTextView_}};
    // Both layouts are built once and the plain box is packed first, so later layout changes only
    // swap boxes.
    buildPlain();
    buildTranslation();
    content_.pack_start(textBgview_, true, true);
    content_.show();
}

GtkSpeechParsingView::~GtkSpeechParsingView() {
    window_.hide();
}

void GtkSpeechParsingView::buildPlain() {
    textBgview_.set_name("speech-textBgview");
    textArea(textScrollview_, textView_, "speech-textView", false);
    textBgview_.pack_start(textScrollview_, true, true);
    styleErrorLabel(plainError_);
    textBgview_.pack_start(plainError_, false, false);
    textBgview_.show_all();
}

// The action is held as a pointer into actions_. A click calls whatever load last put there, and
// does nothing while that function is empty.
Gtk::Button& GtkSpeechParsingView::copyButton(Gtk::Button& button,
                                              const std::function<void()>* action) {
    button.set_label(localized("复制"));
    button.get_style_context()->add_class("speech-tool");
    button.set_can_focus(false);
    button.signal_clicked().connect([action] {
        if (*action) (*action)();
    });
    return button;
}

void GtkSpeechParsingView::buildTranslation() {
    mainBgView_.set_name("speech-mainBgView");
    mainBgView_.set_spacing(10);

    titleBar_.set_name("speech-titleBar");
    titleBar_.set_size_request(-1, 34);
    titleLabel_.set_text(localized("翻译"));
    titleLabel_.set_margin_start(14);
    closeBtn_.set_label("\u2715");
    closeBtn_.set_relief(Gtk::RELIEF_NONE);
    closeBtn_.set_can_focus(false);
    // As with every button here, the action is read from actions_ when clicked.
    closeBtn_.signal_clicked().connect([this] {
        if (actions_.windowCloseAction) actions_.windowCloseAction();
    });
    titleBar_.pack_start(titleLabel_, false, false);
    titleBar_.pack_end(closeBtn_, false, false, 4);
    mainBgView_.pack_start(titleBar_, false, false);

    // Source and target languages, and the translate button.
    lineBgView_.set_name("speech-lineBgView");
    lineBgView_.set_spacing(8);
    lineBgView_.set_margin_start(12);
    lineBgView_.set_margin_end(12);
    lineBgView_.set_border_width(6);
    fromLangBgview_.set_name("speech-fromLangBgview");
    toLangBgview_.set_name("speech-toLangBgview");
    fromLangBgview_.pack_start(fromPupBtn_, true, true, 6);
    toLangBgview_.pack_start(toPupBtn_, true, true, 6);
    fromPupBtn_.set_can_focus(false);
    toPupBtn_.set_can_focus(false);
    fromPupBtn_.set_size_request(150, -1);
    toPupBtn_.set_size_request(150, -1);
    arrow_.set_name("speech-arrow");
    arrow_.set_text("\u2192");
    transBtn_.set_name("speech-transBtn");
    transBtn_.set_label(localized("翻译"));
    transBtn_.set_can_focus(false);
    transBtn_.signal_clicked().connect([this] {
        if (actions_.transAction) actions_.transAction();
    });
    lineBgView_.pack_start(fromLangBgview_, true, true);
    lineBgView_.pack_start(arrow_, false, false);
    lineBgView_.pack_start(toLangBgview_, true, true);
    lineBgView_.pack_end(transBtn_, false, false);
    // filling_ silences this while fill and select change the rows or the active one. Row number
    // -1, meaning no choice, is not reported.
    fromPupBtn_.signal_changed().connect([this] {
        if (!filling_ && actions_.transFromAction && fromPupBtn_.get_active_row_number() >= 0)
            actions_.transFromAction(fromPupBtn_.get_active_text());
    });
    toPupBtn_.signal_changed().connect([this] {
        if (!filling_ && actions_.transToAction && toPupBtn_.get_active_row_number() >= 0)
            actions_.transToAction(toPupBtn_.get_active_text());
    });
    mainBgView_.pack_start(lineBgView_, false, false);

    // The source text, editable.
    recoBgview_.set_name("speech-recoBgview");
    recoBgview_.set_margin_start(12);
    recoBgview_.set_margin_end(12);
    textArea(recoScrollView_, recoTextView_, "speech-recoTextView", true);
    recoTextView_.signal_button_press_event().connect(
        [this](GdkEventButton* e) {
            // Typing into the source is the one time the panel takes the keyboard.
            if (!window_.get_accept_focus()) {
                // Returning false below lets the text view handle the press as usual and place the
                // cursor.
                window_.set_accept_focus(true);
                if (auto w = window_.get_window()) w->focus(e->time);
            }
            return false;
        },
        false);
    recoBgview_.pack_start(recoScrollView_, true, true);
    recoTools_.set_border_width(6);
    // no_show_all keeps this button out of mainBgView_.show_all(), so it appears only when shown
    // explicitly.
    recordPlayBtn_.set_no_show_all(true);
    recordPlayBtn_.signal_clicked().connect([this] {
        if (actions_.recoBofangAction) actions_.recoBofangAction();
    });
    recoTools_.pack_start(recordPlayBtn_, false, false);
    recoTools_.pack_end(copyButton(recoCopyBtn_, &actions_.recoTextCopyAction), false, false);
    recoBgview_.pack_start(recoTools_, false, false);
    mainBgView_.pack_start(recoBgview_, true, true);

    lineView_.set_name("speech-lineView");
    lineView_.set_margin_start(12);
    lineView_.set_margin_end(12);
    mainBgView_.pack_start(lineView_, false, false);

    // The translation.
    transBgView_.set_margin_start(12);
    transBgView_.set_margin_end(12);
    transBgView_.set_margin_bottom(12);
    reTitleTF_.set_name("speech-reTitleTF");
    reTitleTF_.set_text(localized("译文"));
    reTitleTF_.set_xalign(0);
    reTitleTF_.set_margin_start(10);
    transBgView_.pack_start(reTitleTF_, false, false);
    textArea(transScrollView_, transTextView_, "speech-transTextView", false);
    transBgView_.pack_start(transScrollView_, true, true);
    styleErrorLabel(transError_);
    transBgView_.pack_start(transError_, false, false);
    transTools_.set_border_width(6);
    transPlayBtn_.set_no_show_all(true);
    transPlayBtn_.signal_clicked().connect([this] {
        if (actions_.transBofangAction) actions_.transBofangAction();
    });
    sendBtn_.set_name("speech-sendBtn");
    sendBtn_.set_label("发送");
    sendBtn_.set_can_focus(false);
    // Like the play buttons, the send button is left out of show_all and has no click handler
    // here.
    sendBtn_.set_no_show_all(true);
    transTools_.pack_start(transPlayBtn_, false, false);
    transTools_.pack_start(sendBtn_, false, false);
    transTools_.pack_end(copyButton(transCopyBtn_, &actions_.transTextCopyAction), false, false);
    transBgView_.pack_start(transTools_, false, false);
    mainBgView_.pack_start(transBgView_, true, true);

    // Kept for the callers that read or copy them; no layout shows them.
    customsBgView_.set_name("speech-customsBgView");
    textArea(orScrollView_, orTextView_, "speech-orTextView", true);
    textArea(reScrollView_, reTextView_, "speech-reTextView", false);
    customsBgView_.pack_start(orBtn_, false, false);
    customsBgView_.pack_start(orScrollView_, true, true);
    customsBgView_.pack_start(copyButton(orCopyBtn_, &actions_.orCopyBtnClick), false, false);
    customsBgView_.pack_start(reBtn_, false, false);
    customsBgView_.pack_start(reScrollView_, true, true);
    customsBgView_.pack_start(copyButton(reCopyBtn_, &actions_.reCopyBtnClick), false, false);
    customsBgView_.set_no_show_all(true);
    mainBgView_.pack_start(customsBgView_, false, false);

    mainBgView_.show_all();
    // no_show_all keeps show_all from reaching this box, and hide covers any earlier show, so it
    // never appears.
    customsBgView_.hide();
}

// All actions are replaced at once. Handlers built earlier pick up the new ones on their next
// click.
void GtkSpeechParsingView::load(Actions actions) {
    actions_ = std::move(actions);
    loaded_ = true;
}

// Asking for the current layout again returns early. The box taken out remains a member, so its
// texts and language choices survive the swap.
void GtkSpeechParsingView::setLayout(Layout layout) {
    if (layout == layout_) return;
    Gtk::Box& from = layout_ == Layout::plain ? textBgview_ : mainBgView_;
    Gtk::Box& to = layout == Layout::plain ? textBgview_ : mainBgView_;
    content_.remove(from);
    content_.pack_start(to, true, true);
    layout_ = layout;
}

// Size and position are truncated to whole pixels. The default size is set together with the
// resize.
void GtkSpeechParsingView::setFrame(const ScreenGeometry::Rect& frame) {
    const int w = static_cast<int>(frame.width);
    const int h = static_cast<int>(frame.height);
    window_.set_default_size(w, h);
    window_.resize(w, h);
    window_.move(static_cast<int>(frame.x), static_cast<int>(frame.y));
}

void GtkSpeechParsingView::setAlpha(double alpha) {
    window_.set_opacity(alpha);
}

void GtkSpeechParsingView::orderFront() {
    // Each opening gives the keyboard back to the application the user types in.
    window_.set_accept_focus(false);
    window_.show();
    // raise needs the GDK window, which exists only after the window is realized.
    if (auto w = window_.get_window()) w->raise();
}

void GtkSpeechParsingView::orderOut() {
    window_.hide();
}

bool GtkSpeechParsingView::isVisible() const {
    return window_.get_visible();
}

std::string GtkSpeechParsingView::text(Text view) const {
    return views_.at(view)->get_buffer()->get_text();
}

// Text goes through validUtf8 first because GTK text buffers take only valid UTF-8.
void GtkSpeechParsingView::setText(Text view, const std::string& text) {
    views_.at(view)->get_buffer()->set_text(validUtf8(text));
}

// It scrolls to a mark rather than an iterator because a mark stays valid until the view has laid
// out newly added text. The mark is moved to the end first, since new text may have been added
// after it.
void GtkSpeechParsingView::scrollToEnd(Text view) {
    Gtk::TextView* v = views_.at(view);
    auto buffer = v->get_buffer();
    auto mark = buffer->get_mark("end");
    buffer->move_mark(mark, buffer->end());
    v->scroll_to(mark);
}

// select picks the last row whose text equals title, or no row (-1) when none matches. Example:
// for rows A, B, A and title A, row 2 becomes active. filling_ keeps the change from reaching the
// actions.
void GtkSpeechParsingView::select(Gtk::ComboBoxText& box, const std::string& title) {
    filling_ = true;
    int index = -1;
    auto model = box.get_model();
    int row = 0;
    for (auto it = model->children().begin(); it != model->children().end(); ++it, ++row) {
        Glib::ustring text;
        it->get_value(0, text);
        // The last entry of a name wins, as the store's look-ups do.
        if (text == title) index = row;
    }
    box.set_active(index);
    filling_ = false;
}

// Rows are removed and added with filling_ set, so the emptied and refilled box reports nothing.
// select then picks title.
void GtkSpeechParsingView::fill(Gtk::ComboBoxText& box, const std::vector<std::string>& names,
                                const std::string& title) {
    filling_ = true;
    box.remove_all();
    for (const auto& n : names) box.append(n);
    filling_ = false;
    select(box, title);
}

// The same list also fills reBtn_ in the hidden box. Later title changes through setSourceTitle
// move only the visible picker.
void GtkSpeechParsingView::setSourceLanguages(const std::vector<std::string>& names,
                                              const std::string& title) {
    fill(fromPupBtn_, names, title);
    fill(reBtn_, names, title);
}

void GtkSpeechParsingView::setTargetLanguages(const std::vector<std::string>& names,
                                              const std::string& title) {
    // Target names also fill orBtn_, and setTargetTitle later moves only toPupBtn_.
    fill(toPupBtn_, names, title);
    fill(orBtn_, names, title);
}

void GtkSpeechParsingView::setSourceTitle(const std::string& title) {
    select(fromPupBtn_, title);
}

void GtkSpeechParsingView::setTargetTitle(const std::string& title) {
    select(toPupBtn_, title);
}

// One message goes to both error labels, so it shows under whichever layout is current. An empty
// message hides both.
void GtkSpeechParsingView::setTranslationError(const std::string& message) {
    for (Gtk::Label* l : {&plainError_, &transError_}) {
        l->set_text(validUtf8(message));
        l->set_visible(!message.empty());
    }
}

// Only a single left press acts. Double presses arrive with another event type and are passed on.
// Root coordinates start the drag, while the corner test uses the event's own x and y. In a 500 x
// 700 translation frame, a press at (490, 690) resizes from the south-east corner, since 490 ≥
// 486, and one at (480, 690) moves the window. Returning true ends the press here.
bool GtkSpeechParsingView::pressed(GdkEventButton* e) {
    if (e->type != GDK_BUTTON_PRESS || e->button != 1) return false;
    const int w = window_.get_width();
    const int h = window_.get_height();
    const auto x = static_cast<int>(e->x_root);
    const auto y = static_cast<int>(e->y_root);
    if (layout_ == Layout::translation && e->x >= w - kResizeCorner && e->y >= h - kResizeCorner) {
        window_.begin_resize_drag(Gdk::WINDOW_EDGE_SOUTH_EAST, 1, x, y, e->time);
    } else {
        window_.begin_move_drag(1, x, y, e->time);
    }
    return true;
}

}  // namespace mivora

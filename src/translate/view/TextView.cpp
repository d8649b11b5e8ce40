/*
 * Configures the GTK text view used by the query box and the plain result: wrapping, insets, line
 * and paragraph spacing, a style class, and tracking of the light or dark appearance. Pasting is
 * taken over at the "paste-clipboard" signal. The default handler is stopped, the clipboard's text
 * is requested asynchronously, and the answer is inserted in place of the selection as one user
 * action.
 */
#include "translate/view/TextView.h"

#include <gtkmm/clipboard.h>

#include "translate/view/TranslateViewStyle.h"

namespace mivora {

TextView::TextView() {
    translateStyle::install();
    get_style_context()->add_class("mv-text");
    set_wrap_mode(Gtk::WRAP_WORD_CHAR);
    set_justification(Gtk::JUSTIFY_LEFT);
    set_left_margin(kInsetX);
    set_right_margin(kInsetX);
    set_top_margin(kInsetY);
    set_bottom_margin(kInsetY);
    set_pixels_below_lines(kParagraphSpacing);
    set_pixels_inside_wrap(kLineGap);
    appearance_ = translateStyle::followAppearance(*this);
    // Only the clipboard's text, never its formatting, whoever offers it.
    g_signal_connect(gobj(), "paste-clipboard",
                     G_CALLBACK(+[](GtkTextView* view, gpointer self) {
                         // Stopping the emission keeps GTK's own paste, which could bring rich
                         // content, from also running.
                         g_signal_stop_emission_by_name(view, "paste-clipboard");
                         static_cast<TextView*>(self)->pastePlainText();
                     }),
                     this);
}

TextView::~TextView() {
    appearance_.reset();
}

std::string TextView::text() const {
    // The true includes hidden characters; raw gives the UTF-8 bytes as a std::string.
    return get_buffer()->get_text(true).raw();
}

void TextView::setText(const std::string& text) {
    get_buffer()->set_text(text);
}

void TextView::pastePlainText() {
    // A read-only view ignores paste, as GTK's own paste would.
    if (!get_editable()) return;
    // A slot on this trackable view is emptied when the view goes, so a late answer does nothing.
    Gtk::Clipboard::get(GDK_SELECTION_CLIPBOARD)
        ->request_text(sigc::mem_fun(*this, &TextView::insertPasted));
}

void TextView::insertPasted(const Glib::ustring& text) {
    // An empty answer, including a clipboard with no text, inserts nothing and leaves the
    // selection in place.
    if (text.empty()) return;
    auto buffer = get_buffer();
    // The erase and the insert form one user action, so anything grouping edits by user action
    // sees a single paste.
    buffer->begin_user_action();
    buffer->erase_selection(true, get_editable());
    buffer->insert_interactive_at_cursor(text, get_editable());
    buffer->end_user_action();
    // Keeps the cursor, now after the pasted text, in view.
    scroll_to(buffer->get_insert());
}

}  // namespace mivora

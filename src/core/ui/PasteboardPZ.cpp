#include "core/ui/PasteboardPZ.h"

#include <gtk/gtk.h>

#include <string>

namespace mivora::pz {

namespace {

void provideText(GtkClipboard*, GtkSelectionData* selection, guint, gpointer text) {
    const auto* s = static_cast<const std::string*>(text);
    gtk_selection_data_set_text(selection, s->data(), static_cast<gint>(s->size()));
}

void forgetText(GtkClipboard*, gpointer text) {
    delete static_cast<std::string*>(text);
}

}  // namespace

bool pz_generalPasteboardSetString(std::string_view text) {
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return false;
    GtkClipboard* clipboard = gtk_clipboard_get_for_display(display, GDK_SELECTION_CLIPBOARD);
    gtk_clipboard_clear(clipboard);
    // Clearing only drops what this process offered; another owner is removed by hand.
    // At the time GTK takes the clipboard with below: inside a click handler that is the
    // click's, and the server ignores an owner set at a time before the last change.
    gtk_selection_owner_set_for_display(display, nullptr, GDK_SELECTION_CLIPBOARD,
                                        gtk_get_current_event_time());
    if (text.empty()) return false;

    GtkTargetList* list = gtk_target_list_new(nullptr, 0);
    gtk_target_list_add_text_targets(list, 0);
    gint count = 0;
    GtkTargetEntry* targets = gtk_target_table_new_from_list(list, &count);
    gtk_target_list_unref(list);
    auto* owned = new std::string(text);
    const gboolean taken = gtk_clipboard_set_with_data(
        clipboard, targets, static_cast<guint>(count), provideText, forgetText, owned);
    gtk_target_table_free(targets, count);
    if (!taken) delete owned;  // refused data is not handed to forgetText
    return taken;
}

}  // namespace mivora::pz

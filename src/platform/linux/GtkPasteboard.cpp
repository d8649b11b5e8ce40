#include "platform/linux/GtkPasteboard.h"

#include <gtk/gtk.h>

#include <memory>

#include "core/ui/PasteboardPZ.h"

namespace mivora {

bool GtkPasteboard::setText(std::string_view text) {
    return pz::pz_generalPasteboardSetString(text);
}

void GtkPasteboard::readSelection(TextCallback done) {
    GdkDisplay* display = gdk_display_get_default();
    if (!display) {
        if (done) done(std::nullopt);
        return;
    }
    GtkClipboard* primary = gtk_clipboard_get_for_display(display, GDK_SELECTION_PRIMARY);
    auto* callback = new TextCallback(std::move(done));
    gtk_clipboard_request_text(
        primary,
        [](::GtkClipboard*, const gchar* text, gpointer data) {
            std::unique_ptr<TextCallback> cb(static_cast<TextCallback*>(data));
            if (!*cb) return;
            if (text && *text) {
                (*cb)(std::string(text));
            } else {
                (*cb)(std::nullopt);
            }
        },
        callback);
}

}  // namespace mivora

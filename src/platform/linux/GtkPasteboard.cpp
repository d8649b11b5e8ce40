/*
 * Puts the pasteboard on GTK 3's X11 clipboards: text goes through pz_generalPasteboardSetString,
 * images are offered on CLIPBOARD in each pixbuf format GTK can write, and the clipboard image and
 * PRIMARY text are read asynchronously through heap callbacks that their lambdas delete. Changes
 * of PRIMARY are counted from owner-change signals; selectionChangeCount sets that up on its first
 * call and keeps watching_ and tracked_ for the object's life.
 */
#include "platform/linux/GtkPasteboard.h"

#include <gtk/gtk.h>

#include <memory>

#include "core/ui/PasteboardPZ.h"

namespace mivora {

namespace {

GtkClipboard* clipboardOf(GdkDisplay* display) {
    return gtk_clipboard_get_for_display(display, GDK_SELECTION_CLIPBOARD);
}

// Runs on each paste request; GTK converts the pixbuf to the target asked for.
void provideImage(GtkClipboard*, GtkSelectionData* selection, guint, gpointer image) {
    gtk_selection_data_set_pixbuf(selection, static_cast<GdkPixbuf*>(image));
}

// Clear function: drops the reference taken in setImage once GTK no longer offers this image.
void forgetImage(GtkClipboard*, gpointer image) {
    g_object_unref(image);
}

}  // namespace

bool GtkPasteboard::setText(std::string_view text) {
    return pz::pz_generalPasteboardSetString(text);
}

bool GtkPasteboard::setImage(const Glib::RefPtr<Gdk::Pixbuf>& image) {
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return false;
    GtkClipboard* clipboard = clipboardOf(display);
    gtk_clipboard_clear(clipboard);
    // As for text: another owner's offer goes too, so no old content is pasted by mistake.
    // At the time GTK takes the clipboard with below: inside a click handler that is the
    // click's, and the server ignores an owner set at a time before the last change.
    gtk_selection_owner_set_for_display(display, nullptr, GDK_SELECTION_CLIPBOARD,
                                        gtk_get_current_event_time());
    // A null image leaves the clipboard empty and reports false.
    if (!image) return false;

    GtkTargetList* list = gtk_target_list_new(nullptr, 0);
    // Writable targets only, since the pixbuf must be saved into the requested format.
    gtk_target_list_add_image_targets(list, 0, TRUE);
    gint count = 0;
    GtkTargetEntry* targets = gtk_target_table_new_from_list(list, &count);
    gtk_target_list_unref(list);
    // The clipboard's own reference, kept until forgetImage.
    GdkPixbuf* owned = GDK_PIXBUF(g_object_ref(image->gobj()));
    const gboolean taken = gtk_clipboard_set_with_data(
        clipboard, targets, static_cast<guint>(count), provideImage, forgetImage, owned);
    gtk_target_table_free(targets, count);
    if (!taken) g_object_unref(owned);  // refused data is not handed to forgetImage
    return taken;
}

void GtkPasteboard::readImage(ImageCallback done) {
    GdkDisplay* display = gdk_display_get_default();
    if (!display) {
        if (done) done({});
        return;
    }
    // Deleted exactly once, inside the lambda, whether or not an image came.
    auto* callback = new ImageCallback(std::move(done));
    gtk_clipboard_request_image(
        clipboardOf(display),
        [](::GtkClipboard*, GdkPixbuf* image, gpointer data) {
            std::unique_ptr<ImageCallback> cb(static_cast<ImageCallback*>(data));
            // The extra reference lets the wrapper live past GTK's own release of the pixbuf.
            if (*cb) (*cb)(image ? Glib::wrap(image, true) : Glib::RefPtr<Gdk::Pixbuf>());
        },
        callback);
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
            // Empty text is reported as nullopt, the same as no selection.
            if (text && *text) {
                (*cb)(std::string(text));
            } else {
                (*cb)(std::nullopt);
            }
        },
        callback);
}

std::optional<uint64_t> GtkPasteboard::selectionChangeCount() {
    // Setup happens once; later calls only read the counter.
    if (!watching_) {
        GdkDisplay* display = gdk_display_get_default();
        if (!display) return std::nullopt;
        // Set before the request, so a display without XFixes is not asked again.
        watching_ = true;
        // The X server tells every claim of PRIMARY (XFixes); without it nothing is counted.
        tracked_ = gdk_display_request_selection_notification(display, GDK_SELECTION_PRIMARY);
        if (tracked_) {
            g_signal_connect(gtk_clipboard_get_for_display(display, GDK_SELECTION_PRIMARY),
                             "owner-change",
                             G_CALLBACK(+[](::GtkClipboard*, GdkEvent*, gpointer self) {
                                 ++static_cast<GtkPasteboard*>(self)->selectionChanges_;
                             }),
                             this);
        }
    }
    // nullopt while changes cannot be counted, so a caller never sees a count that stays at 0 for
    // lack of tracking.
    if (!tracked_) return std::nullopt;
    return selectionChanges_;
}

}  // namespace mivora

/*
 * Shows GTK's native file chooser for opening and saving and hands the chosen paths to the
 * caller's answer later, from the response signal. makeChooser sets up title, parent, folder and
 * filters; open and save add their own options; show connects respond with a heap Shown. respond
 * takes the chooser and the Shown over, releases both, and then calls whichever answer was set.
 */
#include "platform/linux/GtkFileDialog.h"

#include <gtk/gtk.h>

#include <memory>
#include <utility>

namespace mivora {

namespace {

// Owns what one shown panel needs until its one answer.
struct Shown {
    // open fills paths and save fills path; the other stays empty.
    FileDialog::PathsAnswer paths;
    FileDialog::PathAnswer path;
};

GtkFileChooserNative* makeChooser(const FileDialog::Options& options, GtkFileChooserAction action) {
    // Null lets GTK use its own default label.
    const char* accept = options.acceptLabel.empty() ? nullptr : options.acceptLabel.c_str();
    GtkFileChooserNative* chooser =
        gtk_file_chooser_native_new(options.title.c_str(), options.parent, action, accept, nullptr);
    // Modal only when there is a parent window to be modal to.
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), options.parent != nullptr);
    GtkFileChooser* fc = GTK_FILE_CHOOSER(chooser);
    if (!options.folder.empty()) gtk_file_chooser_set_current_folder(fc, options.folder.c_str());
    for (const auto& f : options.filters) {
        GtkFileFilter* filter = gtk_file_filter_new();
        std::string name = f.name;
        for (const auto& ext : f.extensions) {
            // Both cases: "photo.PNG" is a PNG file too.
            gtk_file_filter_add_pattern(filter, ("*." + ext).c_str());
            gchar* upper = g_ascii_strup(ext.c_str(), -1);
            gtk_file_filter_add_pattern(filter, (std::string("*.") + upper).c_str());
            g_free(upper);
            // An unnamed filter is named after its extensions: {"png", "jpg"} gives "*.png,
            // *.jpg".
            if (f.name.empty()) name += (name.empty() ? "*." : ", *.") + ext;
        }
        gtk_file_filter_set_name(filter, name.c_str());
        gtk_file_chooser_add_filter(fc, filter);  // takes the floating reference
    }
    return chooser;
}

void respond(GtkNativeDialog* dialog, gint response, gpointer data) {
    // Owns the Shown from here on, so it is freed whatever the response.
    std::unique_ptr<Shown> shown(static_cast<Shown*>(data));
    std::vector<std::string> chosen;
    if (response == GTK_RESPONSE_ACCEPT) {
        // Each path string and the list itself are freed here after copying.
        GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
        for (GSList* l = files; l; l = l->next) {
            chosen.emplace_back(static_cast<char*>(l->data));
            g_free(l->data);
        }
        g_slist_free(files);
    }
    // The answer may show the next panel; this one is let go first.
    g_signal_handlers_disconnect_by_data(dialog, data);
    g_object_unref(dialog);
    if (shown->paths) {
        shown->paths(std::move(chosen));
    } else if (shown->path) {
        // Cancel, or accept with nothing chosen, gives nullopt.
        shown->path(chosen.empty() ? std::nullopt : std::optional<std::string>(chosen.front()));
    }
}

// The chooser's reference stays with it until respond drops it.
void show(GtkFileChooserNative* chooser, Shown* shown) {
    g_signal_connect(chooser, "response", G_CALLBACK(respond), shown);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

}  // namespace

void GtkFileDialog::open(const Options& options, PathsAnswer answer) {
    GtkFileChooserNative* chooser =
        makeChooser(options, options.chooseFolders ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                   : GTK_FILE_CHOOSER_ACTION_OPEN);
    // Multiple selection is set only for opening.
    gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(chooser), options.allowsMultiple);
    show(chooser, new Shown{std::move(answer), {}});
}

void GtkFileDialog::save(const Options& options, PathAnswer answer) {
    GtkFileChooserNative* chooser = makeChooser(options, GTK_FILE_CHOOSER_ACTION_SAVE);
    GtkFileChooser* fc = GTK_FILE_CHOOSER(chooser);
    // GTK 3 replaces an existing file without a word unless asked to confirm.
    gtk_file_chooser_set_do_overwrite_confirmation(fc, TRUE);
    gtk_file_chooser_set_create_folders(fc, options.canCreateFolders);
    if (!options.suggestedName.empty())
        gtk_file_chooser_set_current_name(fc, options.suggestedName.c_str());
    show(chooser, new Shown{{}, std::move(answer)});
}

}  // namespace mivora

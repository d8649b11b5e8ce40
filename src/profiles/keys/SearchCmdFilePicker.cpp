#include "profiles/keys/SearchCmdFilePicker.h"

#include <gtk/gtk.h>

#include "core/language/PWLLocalizedString.h"

namespace mivora {

void SearchCmdFilePicker::choose(std::function<void(const std::string& path)> chosen) {
    GtkWindow* parent = nullptr;
    GList* windows = gtk_window_list_toplevels();
    for (GList* l = windows; l && !parent; l = l->next) {
        if (gtk_widget_get_visible(GTK_WIDGET(l->data))) parent = GTK_WINDOW(l->data);
    }
    g_list_free(windows);
    const std::string prompt = PWLLocalizedString::pwlAppLocalizedString("打开");
    GtkFileChooserNative* picker = gtk_file_chooser_native_new(
        prompt.c_str(), parent, GTK_FILE_CHOOSER_ACTION_OPEN, prompt.c_str(), nullptr);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(picker), parent != nullptr);
    auto* held = new std::function<void(const std::string&)>(std::move(chosen));
    g_signal_connect(picker, "response",
                     G_CALLBACK(+[](GtkNativeDialog* dialog, gint response, gpointer data) {
                         std::unique_ptr<std::function<void(const std::string&)>> cb(
                             static_cast<std::function<void(const std::string&)>*>(data));
                         if (response == GTK_RESPONSE_ACCEPT) {
                             gchar* path = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog));
                             if (path && *cb) (*cb)(path);
                             g_free(path);
                         }
                         g_object_unref(dialog);
                     }),
                     held);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(picker));
}

}  // namespace mivora

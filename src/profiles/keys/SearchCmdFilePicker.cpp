/*
 * Opens the shared or a given file dialog for one file, parented to a visible top-level window,
 * with the localized title also on the accept button; only the first chosen path is passed on.
 */
#include "profiles/keys/SearchCmdFilePicker.h"

#include <gtk/gtk.h>

#include "core/language/PWLLocalizedString.h"
#include "platform/FileDialog.h"

namespace mivora {

void SearchCmdFilePicker::choose(std::function<void(const std::string& path)> chosen) {
    choose(FileDialog::shared(), std::move(chosen));
}

void SearchCmdFilePicker::choose(FileDialog& dialog,
                                 std::function<void(const std::string& path)> chosen) {
    FileDialog::Options options;
    GList* windows = gtk_window_list_toplevels();
    // The loop stops at the first visible window; when none is visible, the dialog opens without a
    // parent.
    for (GList* l = windows; l && !options.parent; l = l->next) {
        if (gtk_widget_get_visible(GTK_WIDGET(l->data))) options.parent = GTK_WINDOW(l->data);
    }
    g_list_free(windows);
    options.title = PWLLocalizedString::pwlAppLocalizedString("打开");
    options.acceptLabel = options.title;
    dialog.open(options, [chosen = std::move(chosen)](std::vector<std::string> paths) {
        if (!paths.empty() && chosen) chosen(paths.front());
    });
}

}  // namespace mivora

/*
 * Shows the save panel over the application's main window and writes the data to the chosen path.
 * save builds the panel options and hands the answer to a callback that owns copies of everything
 * it needs. targetFor adjusts the chosen path, and AtomicFile writes it, a failure ending in a
 * toast.
 */
#include "home/FileSaver.h"

#include <gtk/gtk.h>

#include <cctype>
#include <system_error>
#include <utility>

#include "core/Log.h"
#include "core/ValidUtf8.h"
#include "core/storage/AtomicFile.h"
#include "core/ui/HXToastManager.h"
#include "platform/FileDialog.h"

namespace mivora {

namespace {

namespace fs = std::filesystem;

std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// A path counts as taken when anything is there, a dangling symbolic link included; an error
// reading it counts as free.
bool taken(const fs::path& path) {
    std::error_code error;
    return fs::exists(fs::symlink_status(path, error));
}

// The panel is modal over the application's window, as a sheet would be: the active one, else
// the first shown. Toasts and the floating panels are never its parent.
GtkWindow* visibleWindow() {
    GtkWindow *active = nullptr, *shown = nullptr;
    GList* windows = gtk_window_list_toplevels();
    for (GList* l = windows; l; l = l->next) {
        GtkWindow* window = GTK_WINDOW(l->data);
        // Popups, dialogs and other non-normal windows, and hidden ones, are skipped.
        if (gtk_window_get_window_type(window) != GTK_WINDOW_TOPLEVEL ||
            gtk_window_get_type_hint(window) != GDK_WINDOW_TYPE_HINT_NORMAL ||
            !gtk_widget_get_visible(GTK_WIDGET(window)))
            continue;
        if (!shown) shown = window;
        if (!active && gtk_window_is_active(window)) active = window;
    }
    // Frees the list only; the windows themselves are not owned by it.
    g_list_free(windows);
    return active ? active : shown;
}

}  // namespace

FileSaver::FileSaver(FileDialog& dialog, HXToastManager& toast, Localize localize)
    : dialog_(dialog), toast_(toast), localize_(std::move(localize)) {}

fs::path FileSaver::targetFor(const fs::path& chosen, std::string_view type) {
    // The extension check ignores case, so "Report.PDF" for "pdf" is kept as is, and an empty type
    // leaves the path alone.
    if (type.empty() || lower(chosen.filename().string()).ends_with("." + lower(type)))
        return chosen;
    fs::path target = chosen;
    target += "." + std::string(type);
    // For "Report" and "pdf": "Report.pdf", or if that exists "Report (2).pdf", "Report (3).pdf"
    // and so on; the search stops at "(9999)".
    for (int n = 2; taken(target) && n < 10000; ++n) {
        target = chosen;
        target += " (" + std::to_string(n) + ")." + std::string(type);
    }
    return target;
}

void FileSaver::save(const std::string& suggestedName, const std::string& type,
                     std::shared_ptr<const std::string> data, std::function<void(bool)> done) {
    FileDialog::Options options;
    options.suggestedName = validUtf8(suggestedName);
    if (!type.empty()) options.filters = {{"", {validUtf8(type)}}};
    options.parent = visibleWindow();
    // The callback captures the toast manager and localize by value, not this, since the saver may
    // be gone when the panel answers.
    HXToastManager* toast = &toast_;
    dialog_.save(options, [toast, localize = localize_, type, data = std::move(data),
                           done = std::move(done)](std::optional<std::string> chosen) {
        if (!chosen) {  // cancelled: the data is dropped
            if (done) done(false);
            return;
        }
        const fs::path target = targetFor(*chosen, type);
        // A null data pointer writes an empty file.
        const std::string_view bytes = data ? std::string_view(*data) : std::string_view();
        if (auto failure = AtomicFile::write(target, bytes)) {
            HXLog("file not saved: {}", *failure);
            toast->showText(localize ? localize(kFailedText) : kFailedText, 2);
            if (done) done(false);
            return;
        }
        if (done) done(true);
    });
}

}  // namespace mivora

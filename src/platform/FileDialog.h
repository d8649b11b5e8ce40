#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

typedef struct _GtkWindow GtkWindow;

namespace mivora {

// The desktop's open and save panels. A panel is shown and answered later on the main loop,
// exactly once: the chosen path(s), or a cancel. Main loop only.
class FileDialog {
  public:
    struct Filter {
        std::string name;                     // shown in the type list, e.g. "PNG image"
        std::vector<std::string> extensions;  // without the dot: "png", "jpg"
    };
    struct Options {
        std::string title;
        std::string acceptLabel;      // empty: the desktop's own ("Open", "Save")
        std::string suggestedName;    // save panel: the name field's first text
        std::string folder;           // the folder shown first; empty: the desktop's choice
        std::vector<Filter> filters;  // offered in this order, the first chosen; empty: any file
        GtkWindow* parent = nullptr;  // the panel is modal over it when given
        // Open panel only.
        bool chooseFolders = false;
        bool allowsMultiple = false;
        // Save panel only; the panel always asks before it replaces an existing file.
        bool canCreateFolders = true;
    };
    // Open panel: the chosen paths (one unless allowsMultiple); empty when cancelled.
    using PathsAnswer = std::function<void(std::vector<std::string> paths)>;
    // Save panel: the path to write to; nullopt when cancelled.
    using PathAnswer = std::function<void(std::optional<std::string> path)>;

    virtual ~FileDialog() = default;

    virtual void open(const Options& options, PathsAnswer answer) = 0;
    virtual void save(const Options& options, PathAnswer answer) = 0;

    // The process-wide panels (GTK's file chooser unless a test installed its own).
    static FileDialog& shared();
    static void setShared(FileDialog* dialog);
};

}  // namespace mivora

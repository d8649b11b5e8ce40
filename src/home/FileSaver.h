#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace mivora {

class FileDialog;
class HXToastManager;

// Offers data in the desktop's save panel and writes it where the user chose, in one step.
// Main loop only. The saver may go away once save() returns; the panel's answer needs only
// the dialog and the toasts, which live for the process.
class FileSaver {
  public:
    using Localize = std::function<std::string(const std::string&)>;

    FileSaver(FileDialog& dialog, HXToastManager& toast, Localize localize);

    // A panel with the name and the one file type ("pdf", "log"). On confirmation the data is
    // written atomically; a write that fails shows a toast and leaves no part of the file.
    // done(true) once written, done(false) on cancel or failure.
    void save(const std::string& suggestedName, const std::string& type,
              std::shared_ptr<const std::string> data, std::function<void(bool)> done = {});

    // The path written for a chosen one: the type's extension appended when the name lacks it
    // (GTK's panel does not enforce it), and then, as the panel never asked about replacing
    // that file, a free "name (2).type" instead of an existing one.
    static std::filesystem::path targetFor(const std::filesystem::path& chosen,
                                           std::string_view type);

    // The toast's text of a failed write, before it is looked up.
    static constexpr const char* kFailedText = "保存失败";

  private:
    FileDialog& dialog_;
    HXToastManager& toast_;
    Localize localize_;
};

}  // namespace mivora

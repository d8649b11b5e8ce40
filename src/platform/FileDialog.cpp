#include "platform/FileDialog.h"

#include <atomic>

#include "platform/linux/GtkFileDialog.h"

namespace mivora {

namespace {
std::atomic<FileDialog*> installed{nullptr};
}

FileDialog& FileDialog::shared() {
    if (FileDialog* p = installed.load()) return *p;
    static GtkFileDialog gtk;
    return gtk;
}

void FileDialog::setShared(FileDialog* dialog) {
    installed.store(dialog);
}

}  // namespace mivora

#pragma once

#include "platform/FileDialog.h"

namespace mivora {

// GTK's native file chooser (the desktop portal's when one runs, GTK's own dialog otherwise).
class GtkFileDialog : public FileDialog {
  public:
    void open(const Options& options, PathsAnswer answer) override;
    void save(const Options& options, PathAnswer answer) override;
};

}  // namespace mivora
